"""What every device simulator of the tests shares: the serial device opened raw,
the log on stdout, the loop that takes stdin commands and line bytes in turn,
the line time of an answer, and the damaged answers of the Modbus RTU ones.

A simulator imports it after putting this folder on sys.path (see the head of
any simulator): the tests start the simulators as scripts of the source tree.
"""
import os
import select
import sys
import termios
import time
import tty


def out(line):
    """One log line for the test, which reads stdout as it comes."""
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def open_raw(device):
    """The device (one end of a pseudo-terminal pair) raw, non-blocking, emptied."""
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(fd)
    termios.tcflush(fd, termios.TCIOFLUSH)
    return fd


def wait_line_time(count, baud):
    """Waits as long as `count` bytes take on the line at `baud` (8N1); 0 baud: not at all."""
    if baud > 0:
        time.sleep(count * 10.0 / baud)


def serve(fd, command, received, read_errors=(BlockingIOError,)):
    """Says "ready", then runs until "quit" or the end of stdin: each stdin line
    goes to command(words), each chunk read from fd to received(data).

    read_errors: what a read of fd may raise and the loop passes over.
    """
    out("ready")
    # stdin is read unbuffered: several commands may come in one read, and a
    # buffered reader would hide the rest of them from select.
    pending = b""
    while True:
        ready, _, _ = select.select([fd, 0], [], [], 1.0)
        if 0 in ready:
            chunk = os.read(0, 4096)
            if not chunk:
                return
            pending += chunk
            while b"\n" in pending:
                raw, pending = pending.split(b"\n", 1)
                words = raw.decode().split()
                if not words:
                    continue
                if words[0] == "quit":
                    return
                command(words)
        if fd in ready:
            try:
                data = os.read(fd, 4096)
            except read_errors:
                continue
            if data:
                received(data)


def rtu_framer():
    """pymodbus's Modbus RTU framing (request parsing, CRC, answer building)."""
    from pymodbus.factory import ServerDecoder
    from pymodbus.transaction import ModbusRtuFramer

    return ModbusRtuFramer(ServerDecoder())


def rtu_receiver(framer, answer, units):
    """received() of serve() for a Modbus RTU unit: every whole request frame to
    one of `units` reaches answer(request)."""
    return lambda data: framer.processIncomingPacket(data, answer, unit=units, single=True)


def rtu_packet(framer, response, kind):
    """The answer's bytes with fault `kind`: crc (the last CRC byte spoiled),
    short (its first half), address (another unit's address), anything else
    none; None for silence. The address fault is left in the response."""
    if kind == "silence":
        return None
    if kind == "address":
        response.unit_id = (response.unit_id % 247) + 1
    packet = bytearray(framer.buildPacket(response))
    if kind == "crc":
        packet[-1] ^= 0x5A
    elif kind == "short":
        packet = packet[: len(packet) // 2]
    return bytes(packet)
