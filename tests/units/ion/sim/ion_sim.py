#!/usr/bin/python3
"""ION power meter simulator: answers Modbus RTU requests on a serial device
(one end of a pseudo-terminal pair) with the meter's register map: the block
of signature, identity, clock and current values at 500, the recorder's time
offset at 7116, its status at 3000 (refreshed by writing 1 to 3000), the
window position at 3001-3002, three records at 3011 and the input handles at
3137.

The framing is pymodbus's; the registers come from a datastore of our own
that computes them from the recorder's state when they are read.

Record n (oldest to newest) is stamped BASE + 300 n seconds (Unix time, the
meter's own clock) and carries the values of record_values(n); a record past
the newest is stamped -1.

Commands on stdin, one per line:
  identity N         the identity the meter reports
  recorder OLD NEW   the oldest and newest record numbers
  grow N             N more records
  offset SECONDS     the time offset at 7116
  inputs N           the input count the status reports (the handles stay)
  linetime BAUD      before each answer, wait the line time at BAUD of the
                     request and the answer (0: none)
  fault KIND N       the next N answers get fault KIND: crc, short, silence,
                     address (another unit answers), window (the window of the
                     next position)
  quit
On stdout: "ready" once listening, "req ADDRESS FUNCTION FIRST COUNT" for each
request it parsed, "ans KIND" for each answer, "set" after each command.
"""
import argparse
import os
import pathlib
import struct
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext

sys.path.insert(0, str(next(p for p in pathlib.Path(__file__).resolve().parents if p.name == "tests") / "support" / "sim"))
from device_sim import open_raw, out, rtu_framer, rtu_packet, rtu_receiver, serve, wait_line_time  # noqa: E402

BASE = 1602669600  # 2020-10-14 10:00:00 by the meter's clock
# The input order: voltages and currents first, then the energies.
HANDLES = [22660, 22661, 22662, 22663, 22664, 22665, 24483, 24484, 24485, 24486]
# Position in "Medições" order (Ep+ Ep- Eq+ Eq- Vf1 Vf2 Vf3 I1 I2 I3) of each input.
QUANTITY_OF_INPUT = [4, 5, 6, 7, 8, 9, 0, 1, 2, 3]


def record_values(n):
    """The ten quantities of record n in "Medições" order, energies in kWh."""
    return [0.25 + (n % 7) * 0.01, 0.0, 0.1 + (n % 5) * 0.01, 0.002,
            220 + (n % 10) * 0.1, 221.0, 219.5, 10.0 + (n % 3), 11.0, 12.5]


def words(fmt, *values):
    data = struct.pack(">" + fmt, *values)
    return [(data[i] << 8) | data[i + 1] for i in range(0, len(data), 2)]


class Meter:
    def __init__(self, identity):
        self.identity = identity
        self.oldest, self.newest = 1, 0
        self.offset = -10800
        self.inputs = len(HANDLES)
        self.status = [0] * 11
        self.position = 0
        self.shift = 0
        self.reads = 0

    def block(self):
        self.reads += 1
        regs = [ord(c) for c in "VEXOR"]
        regs += words("i", self.identity) + [0] * 25
        # The clock runs a second per read from the newest record's time.
        y, mo, d, h, mi, s = __import__("time").gmtime(BASE + 300 * self.newest + self.offset + self.reads)[:6]
        regs += [y, mo, d, h, mi, s]
        regs += words("i", 60000)
        regs += words("iii", 220000, 221000, 219500)
        regs += words("iii", 0, -120000, 120000)
        regs += words("iii", 10000, 11000, 12500)
        regs += words("i", 5000)
        regs += words("iii", -30000, -150000, 90000)
        regs += words("iii", 1900, 2100, 2300)
        regs += words("iii", 800, -700, 600)
        return regs

    def record(self, n):
        stamp = BASE + 300 * n if self.oldest <= n <= self.newest else -1
        values = record_values(n)
        regs = words("iii", n, stamp, 0)
        for i in range(self.inputs):
            value = values[QUANTITY_OF_INPUT[i]] if i < len(QUANTITY_OF_INPUT) else 0.0
            regs += words("f", value)
        return regs

    def registers(self, address, count):
        if address == 500:
            regs = self.block()
        elif address == 7116:
            regs = words("i", self.offset)
        elif address == 3000:
            regs = list(self.status)
        elif address == 3011:
            first = self.position + self.shift
            self.shift = 0
            regs = self.record(first) + self.record(first + 1) + self.record(first + 2)
        elif address == 3137:
            regs = HANDLES + [0] * (16 - len(HANDLES))
        else:
            regs = []
        regs += [0] * max(0, count - len(regs))
        return regs[:count]

    def write(self, address, values):
        if address == 3000 and values[:1] == [1]:
            self.status = [0, 0, 0, self.inputs & 0xFFFF, 0, 0, 0] + words("ii", self.oldest, self.newest)
        elif address == 3001 and len(values) == 2:
            self.position = struct.unpack(">i", struct.pack(">HH", *values))[0]


class MeterStore(ModbusSequentialDataBlock):
    """The datastore: every register comes from the meter's state."""

    def __init__(self, meter):
        super().__init__(0, [0] * 65536)
        self.meter = meter

    def getValues(self, address, count=1):
        return self.meter.registers(address, count)

    def setValues(self, address, values):
        self.meter.write(address, values if isinstance(values, list) else [values])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--device", required=True)
    ap.add_argument("--address", type=int, default=1)
    ap.add_argument("--identity", type=int, default=0)
    ap.add_argument("--baud", type=int, default=0, help="simulated line speed (0: none)")
    args = ap.parse_args()
    meter = Meter(args.identity)
    store = MeterStore(meter)
    context = ModbusSlaveContext(hr=store, ir=store, zero_mode=True)
    fd = open_raw(args.device)
    framer = rtu_framer()
    faults = []
    baud = args.baud

    def answer(request):
        if request.unit_id != args.address:
            return
        count = getattr(request, "count", 0)
        out(f"req {request.unit_id} {request.function_code} {request.address} {count}")
        kind = faults.pop(0) if faults else "ok"
        if kind == "window" and request.address == 3011:
            meter.shift = 1
        response = request.execute(context)
        response.unit_id = request.unit_id
        packet = rtu_packet(framer, response, kind)
        if packet is None:
            out("ans silence")
            return
        wait_line_time(len(request.encode()) + 4 + len(packet), baud)
        os.write(fd, packet)
        out(f"ans {kind}")

    def command(words_):
        nonlocal baud
        if words_[0] == "identity":
            meter.identity = int(words_[1])
        elif words_[0] == "recorder":
            meter.oldest, meter.newest = int(words_[1]), int(words_[2])
        elif words_[0] == "grow":
            meter.newest += int(words_[1])
        elif words_[0] == "offset":
            meter.offset = int(words_[1])
        elif words_[0] == "inputs":
            meter.inputs = int(words_[1])
        elif words_[0] == "linetime":
            baud = int(words_[1])
        elif words_[0] == "fault":
            faults.extend([words_[1]] * int(words_[2]))
        out("set")

    serve(fd, command, rtu_receiver(framer, answer, [args.address]))


if __name__ == "__main__":
    main()
