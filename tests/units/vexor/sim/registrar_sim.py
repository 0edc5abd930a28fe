#!/usr/bin/python3
"""Registrar simulator: answers Modbus RTU reads on a serial device (one end of a
pseudo-terminal pair) from a register map file, with injectable faults.

The framing (request parsing, CRC, answer building) is pymodbus's; the register
map is written by the C++ test fixture as 65536 big-endian 16-bit registers.

It acts as the maker's unit does on function 6 writes: the memory commands
(0x0020 test, 0x0021 factory settings, 0x0022 erase; 0x0012 on a legacy map,
one without the "VEXOR" signature) clear the mass memory and its position;
a write of the Modbus addresses (0x0030; legacy 0x0009) moves the unit to the
address of its port (the high byte for the RS232 port, the low byte for RS485)
after it answered at the old one; clock writes are kept like any register.

Commands on stdin, one per line:
  fault KIND N    the next N answers get fault KIND: crc, short, silence, address
  except FN REG CODE  function FN requests that touch REG get exception CODE
                  (CODE 0: no more)
  mute FN REG     function FN requests that touch REG get no answer
                  ("unmute FN REG" ends it)
  reload          read the map file again
  linetime BAUD   wait the line time of each answer at BAUD before sending (0: off)
  quit
On stdout: "ready" once listening, then "req ADDRESS FIRST COUNT" for each
read it parsed, "wr ADDRESS REGISTER VALUE" for each function 6 write
(kept in the map until the next reload), "other ADDRESS FUNCTION" for a
frame to another address (0, the broadcast, included; none is answered),
"clear" when a memory command cleared the memory, "address NEW" when the
unit moved, and "ans KIND" for each answer sent (ok, a fault, exception CODE
or muted); "reloaded" after a reload and "set" after the other commands, so
the test knows the command took effect before it sends the next request.
"""
import argparse
import os
import pathlib
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext

sys.path.insert(0, str(next(p for p in pathlib.Path(__file__).resolve().parents if p.name == "tests") / "support" / "sim"))
from device_sim import open_raw, out, rtu_framer, rtu_packet, rtu_receiver, serve, wait_line_time  # noqa: E402


def load_map(path):
    with open(path, "rb") as f:
        raw = f.read()
    if len(raw) != 65536 * 2:
        raise SystemExit(f"map file {path} has {len(raw)} bytes, expected 131072")
    values = [(raw[2 * i] << 8) | raw[2 * i + 1] for i in range(65536)]
    block = ModbusSequentialDataBlock(0, values)
    return ModbusSlaveContext(hr=block, zero_mode=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--device", required=True)
    ap.add_argument("--map", required=True)
    ap.add_argument("--address", type=int, default=1)
    ap.add_argument("--port", type=int, default=232, choices=(232, 485))
    args = ap.parse_args()
    address = args.address
    exceptions = {}  # (function, register) -> exception code
    muted = set()  # (function, register)

    context = load_map(args.map)
    fd = open_raw(args.device)
    framer = rtu_framer()
    faults = []  # queued fault kinds, one per answer
    baud = 0

    def legacy():
        signature = context.getValues(3, 0, 5)
        return [v & 0xFF for v in signature] != [ord(c) for c in "VEXOR"]

    def touched(request):
        first = request.address
        count = getattr(request, "count", 1)
        return [r for r in range(first, first + count)]

    def act_as_unit(request):
        """What the unit does after it answered a write."""
        nonlocal address
        old = legacy()
        erase = (0x0012,) if old else (0x0020, 0x0021, 0x0022)
        if request.address in erase:
            start = 0x0080 if old else 0x0580
            context.setValues(3, start, [0] * (0xFF80 - start))
            context.setValues(3, 0x003C if old else 0x0010, [0xFFFF])
            out("clear")
        elif request.address == (0x0009 if old else 0x0030):
            new = request.value >> 8 if args.port == 232 else request.value & 0xFF
            if new != address:
                address = new
                out(f"address {address}")

    def answer(request):
        nonlocal context
        if request.unit_id != address:
            # Another unit's frame, or a broadcast: seen, never answered.
            out(f"other {request.unit_id} {request.function_code}")
            return
        if request.function_code == 6:
            # Writes are kept in the map like the unit keeps them.
            out(f"wr {request.unit_id} {request.address} {request.value}")
        else:
            out(f"req {request.unit_id} {request.address} {request.count}")
        keys = [(request.function_code, r) for r in touched(request)]
        if any(k in muted for k in keys):
            out("ans muted")
            return
        code = next((exceptions[k] for k in keys if k in exceptions), 0)
        if code:
            response = request.doException(code)
        else:
            response = request.execute(context)
        response.unit_id = request.unit_id
        response.transaction_id = request.transaction_id
        if code:
            os.write(fd, rtu_packet(framer, response, "ok"))
            out(f"ans exception {code}")
            return
        kind = faults.pop(0) if faults else "ok"
        packet = rtu_packet(framer, response, kind)
        if packet is None:
            out("ans silence")
            return
        wait_line_time(len(packet), baud)
        os.write(fd, packet)
        out(f"ans {kind}")
        if request.function_code == 6:
            act_as_unit(request)

    def command(words):
        nonlocal context, baud
        if words[0] == "fault":
            faults.extend([words[1]] * int(words[2]))
            out("set")
        elif words[0] == "reload":
            context = load_map(args.map)
            out("reloaded")
        elif words[0] == "linetime":
            baud = int(words[1])
            out("set")
        elif words[0] == "except":
            key = (int(words[1]), int(words[2], 0))
            if int(words[3]):
                exceptions[key] = int(words[3])
            else:
                exceptions.pop(key, None)
            out("set")
        elif words[0] == "mute":
            muted.add((int(words[1]), int(words[2], 0)))
            out("set")
        elif words[0] == "unmute":
            muted.discard((int(words[1]), int(words[2], 0)))
            out("set")

    # Every frame reaches answer(), which keeps to the unit's present address.
    serve(fd, command, rtu_receiver(framer, answer, [args.address]))


if __name__ == "__main__":
    main()
