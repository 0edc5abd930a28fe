#!/usr/bin/python3
"""Independent reader of a registrar's registers: pymodbus's own client reads
holding registers over a serial device and prints them, one line per range:
"FIRST: V1 V2 ...". Used to check what another client wrote into the unit.

  read_registers.py --device PATH --address N FIRST:COUNT [FIRST:COUNT ...]
"""
import argparse
import sys

from pymodbus.client import ModbusSerialClient


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--device", required=True)
    ap.add_argument("--address", type=int, default=1)
    ap.add_argument("ranges", nargs="+")
    args = ap.parse_args()
    client = ModbusSerialClient(port=args.device, baudrate=115200, timeout=2, retries=3)
    if not client.connect():
        print("cannot open " + args.device, file=sys.stderr)
        return 2
    status = 0
    for item in args.ranges:
        first, count = (int(x, 0) for x in item.split(":"))
        values = []
        at = first
        while at < first + count:
            n = min(125, first + count - at)
            reply = client.read_holding_registers(at, n, slave=args.address)
            if reply.isError():
                print(f"error at {at}: {reply}", file=sys.stderr)
                status = 1
                break
            values += reply.registers
            at += n
        print(f"{first}: " + " ".join(str(v) for v in values))
    client.close()
    return status


if __name__ == "__main__":
    sys.exit(main())
