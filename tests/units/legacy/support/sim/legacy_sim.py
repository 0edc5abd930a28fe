#!/usr/bin/python3
"""Legacy meter simulator: answers Modbus RTU requests on a serial device (one
end of a pseudo-terminal pair) from a scenario of registers and coils.

The framing of functions 1 to 6, 15 and 16 (request parsing, CRC, answer
building) is pymodbus's. Two frames pymodbus cannot serve have a stub of their
own: function 67 (answered with four data bytes) and the transducer's identity
request, function 118 to address 0 with a four-byte serial (pymodbus takes
address 0 for a broadcast and never answers it).

The scenario file holds one "hr FIRST VALUE...", "ir FIRST VALUE..." or
"co FIRST VALUE..." line per block (holding registers, input registers, coils),
and "id SERIAL ADDRESS" for a transducer that answers the identity request of
its serial with its bus address.

Commands on stdin, one per line:
  fault KIND N   the next N answers get fault KIND: crc, short, silence, address
  quit
On stdout: "ready" once listening, then "req ADDRESS FUNCTION FIRST COUNT" for
each read, "wr ADDRESS FUNCTION FIRST VALUE..." for each write (kept in the
blocks), "f67 ADDRESS DATA" and "id SERIAL" for the stubbed frames, "other
ADDRESS FUNCTION" for a frame to another address, "ans KIND" for each answer
sent, and "set" after a command.
"""
import argparse
import os
import pathlib
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext

sys.path.insert(0, str(next(p for p in pathlib.Path(__file__).resolve().parents if p.name == "tests") / "support" / "sim"))
from device_sim import open_raw, out, rtu_framer, rtu_packet, rtu_receiver, serve  # noqa: E402

SIZE = 65536
READS = (1, 2, 3, 4)
STUBBED = (67, 118)


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


def load(path):
    blocks = {kind: [0] * SIZE for kind in ("hr", "ir", "co")}
    ids = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "id":
                ids[int(words[1], 0)] = int(words[2], 0)
                continue
            kind, first, values = words[0], int(words[1], 0), [int(v, 0) for v in words[2:]]
            blocks[kind][first : first + len(values)] = values
    context = ModbusSlaveContext(
        hr=ModbusSequentialDataBlock(0, blocks["hr"]),
        ir=ModbusSequentialDataBlock(0, blocks["ir"]),
        co=ModbusSequentialDataBlock(0, [bool(v) for v in blocks["co"]]),
        zero_mode=True,
    )
    return context, ids


def damaged(packet, kind):
    """The stub's own answer with fault `kind`, as rtu_packet() damages pymodbus's."""
    if kind == "silence":
        return None
    packet = bytearray(packet)
    if kind == "address":
        packet[0] = (packet[0] % 247) + 1
        packet[-2:] = crc16(packet[:-2])
    elif kind == "crc":
        packet[-1] ^= 0x5A
    elif kind == "short":
        packet = packet[: len(packet) // 2]
    return bytes(packet)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--device", required=True)
    ap.add_argument("--scenario", required=True)
    ap.add_argument("--address", type=int, default=1)
    args = ap.parse_args()

    context, ids = load(args.scenario)
    fd = open_raw(args.device)
    framer = rtu_framer()
    faults = []

    def send(packet):
        kind = faults.pop(0) if faults else "ok"
        if packet is None or kind == "silence":
            out("ans silence")
            return
        os.write(fd, damaged(packet, kind) if kind != "ok" else packet)
        out(f"ans {kind}")

    def answer(request):
        if request.unit_id != args.address:
            out(f"other {request.unit_id} {request.function_code}")
            return
        fn = request.function_code
        if fn in READS:
            out(f"req {request.unit_id} {fn} {request.address} {request.count}")
        else:
            values = getattr(request, "values", None)
            if values is None:
                values = [getattr(request, "value", 0)]
            out(f"wr {request.unit_id} {fn} {request.address} " + " ".join(str(int(v)) for v in values))
        response = request.execute(context)
        response.unit_id = request.unit_id
        response.transaction_id = request.transaction_id
        kind = faults.pop(0) if faults else "ok"
        packet = rtu_packet(framer, response, kind)
        if packet is None:
            out("ans silence")
            return
        os.write(fd, packet)
        out(f"ans {kind}")

    def stub(frame):
        if crc16(frame[:-2]) != frame[-2:]:
            out(f"bad {frame.hex()}")
            return
        address, fn = frame[0], frame[1]
        if fn == 67:
            if address != args.address:
                out(f"other {address} {fn}")
                return
            out(f"f67 {address} {frame[2:6].hex()}")
            body = bytes([address, 67, 4, 0, 0, 0, 0])
            send(body + crc16(body))
            return
        serial = int.from_bytes(frame[2:6], "big")
        out(f"id {serial}")
        if address != 0 or serial not in ids:
            out("ans silence")
            return
        body = bytes([0, ids[serial]]) + frame[2:6] + bytes(5)
        send(body + crc16(body))

    frames = rtu_receiver(framer, answer, list(range(0, 256)))
    raw = bytearray()

    def received(data):
        raw.extend(data)
        while len(raw) >= 2:
            # The stubbed frames are told by their function code, when no
            # frame of pymodbus's is half read.
            if raw[1] in STUBBED and not getattr(framer, "_buffer", b""):
                if len(raw) < 8:
                    return
                frame = bytes(raw[:8])
                del raw[:8]
                stub(frame)
                continue
            chunk = bytes(raw)
            raw.clear()
            frames(chunk)

    def command(words):
        if words[0] == "fault":
            faults.extend([words[1]] * int(words[2]))
            out("set")

    serve(fd, command, received)


if __name__ == "__main__":
    main()
