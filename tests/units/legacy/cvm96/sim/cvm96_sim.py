#!/usr/bin/python3
"""Analyser simulator: answers Modbus RTU requests on a serial device (one end
of a pseudo-terminal pair) from a scenario of registers and coils.

The framing (request parsing, CRC, answer building) is pymodbus's. The scenario
file holds one "hr FIRST VALUE..." or "co FIRST VALUE..." line per block; the
analyser keeps holding registers 0 to 600 and coils 2100 and 2102.

Commands on stdin, one per line:
  fault KIND N   the next N answers get fault KIND: crc, short, silence, address
  quit
On stdout: "ready" once listening, then "req ADDRESS FUNCTION FIRST COUNT" for
each read, "wr ADDRESS FUNCTION FIRST VALUE" for each write (kept in the
blocks), "other ADDRESS FUNCTION" for a frame to another address, "ans KIND"
for each answer sent, and "set" after a command.
"""
import argparse
import os
import pathlib
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext

sys.path.insert(0, str(next(p for p in pathlib.Path(__file__).resolve().parents if p.name == "tests") / "support" / "sim"))
from device_sim import open_raw, out, rtu_framer, rtu_packet, rtu_receiver, serve  # noqa: E402

SIZES = {"hr": 601, "co": 2103}
READS = (1, 2, 3, 4)


def load(path):
    blocks = {kind: [0] * size for kind, size in SIZES.items()}
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            kind, first, values = words[0], int(words[1], 0), [int(v, 0) for v in words[2:]]
            blocks[kind][first : first + len(values)] = values
    return ModbusSlaveContext(
        hr=ModbusSequentialDataBlock(0, blocks["hr"]),
        co=ModbusSequentialDataBlock(0, [bool(v) for v in blocks["co"]]),
        zero_mode=True,
    )


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--device", required=True)
    ap.add_argument("--scenario", required=True)
    ap.add_argument("--address", type=int, default=1)
    args = ap.parse_args()

    context = load(args.scenario)
    fd = open_raw(args.device)
    framer = rtu_framer()
    faults = []

    def answer(request):
        if request.unit_id != args.address:
            out(f"other {request.unit_id} {request.function_code}")
            return
        fn = request.function_code
        if fn in READS:
            out(f"req {request.unit_id} {fn} {request.address} {request.count}")
        else:
            out(f"wr {request.unit_id} {fn} {request.address} {int(getattr(request, 'value', 0))}")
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

    def command(words):
        if words[0] == "fault":
            faults.extend([words[1]] * int(words[2]))
            out("set")

    serve(fd, command, rtu_receiver(framer, answer, list(range(0, 256))))


if __name__ == "__main__":
    main()
