#!/usr/bin/python3
"""Independent reader of a registrar's registers: pymodbus's own request,
framing and CRC (not the program's) read holding registers over a serial
device and print them, one line per range: "FIRST: V1 V2 ...". Used to check
what another client wrote into the unit. (Debian's pymodbus client module
needs serial_asyncio, which is not packaged with it; the framer is enough.)

  read_registers.py --device PATH --address N FIRST:COUNT [FIRST:COUNT ...]
"""
import argparse
import os
import select
import sys
import termios
import time
import tty

from pymodbus.factory import ClientDecoder
from pymodbus.register_read_message import ReadHoldingRegistersRequest
from pymodbus.transaction import ModbusRtuFramer


def read_block(fd, framer, address, first, count, timeout=2.0):
    request = ReadHoldingRegistersRequest(first, count, unit=address)
    request.transaction_id = 0
    termios.tcflush(fd, termios.TCIFLUSH)
    os.write(fd, framer.buildPacket(request))
    got = []
    end = time.monotonic() + timeout
    while not got and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if fd in ready:
            framer.processIncomingPacket(os.read(fd, 4096), got.append, unit=[address])
    if not got or got[0].isError():
        return None
    return list(got[0].registers)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--device", required=True)
    ap.add_argument("--address", type=int, default=1)
    ap.add_argument("ranges", nargs="+")
    args = ap.parse_args()
    fd = os.open(args.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(fd)
    status = 0
    for item in args.ranges:
        first, count = (int(x, 0) for x in item.split(":"))
        values = []
        at = first
        while at < first + count:
            n = min(125, first + count - at)
            block = None
            for _ in range(3):
                framer = ModbusRtuFramer(ClientDecoder())
                block = read_block(fd, framer, args.address, at, n)
                if block is not None:
                    break
            if block is None:
                print(f"no answer at {at}", file=sys.stderr)
                status = 1
                break
            values += block
            at += n
        print(f"{first}: " + " ".join(str(v) for v in values), flush=True)
    os.close(fd)
    return status


if __name__ == "__main__":
    sys.exit(main())
