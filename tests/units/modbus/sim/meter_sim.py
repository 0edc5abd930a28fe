#!/usr/bin/python3
"""Modbus energy meter simulator: answers Modbus RTU reads on a serial device
(one end of a pseudo-terminal pair) as the meter model named does, with
injectable faults.

The framing (request parsing, CRC, answer building) is pymodbus's. The
registers are encoded here from physical values (Wh, varh, the serial number)
by each model's own table, written from the meter's register map.

Commands on stdin, one per line:
  serial TEXT          the serial number the meter reports
  totals EP+ EP- EQ+ EQ-   energy totals in Wh and varh
  step EP+ EP- EQ+ EQ-     added to the totals after each answer to the totals read
  fault KIND N         the next N answers get fault KIND: crc, short, silence,
                       address (another unit answers), function (another function
                       code), exception (exception code 4)
  quit
On stdout: "ready" once listening, "req ADDRESS FUNCTION FIRST COUNT" for each
read it parsed, "other ADDRESS FUNCTION" for a frame to another address, "ans
KIND" for each answer; "set" after each command.
"""
import argparse
import math
import os
import pathlib
import struct
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext
from pymodbus.pdu import ExceptionResponse

sys.path.insert(0, str(next(p for p in pathlib.Path(__file__).resolve().parents if p.name == "tests") / "support" / "sim"))
from device_sim import open_raw, out, rtu_framer, rtu_packet, rtu_receiver, serve  # noqa: E402


def words_of(data):
    return [(data[i] << 8) | data[i + 1] for i in range(0, len(data), 2)]


# ABB M1M30: the serial number as eight ASCII characters in registers 0x8900 to
# 0x8903 and a zero register; the totals as 64-bit counts of 0.01 kWh (0.01
# kvarh): active import 0x5000, active export 0x5004, reactive import 0x500C,
# reactive export 0x5010.
def m1m30_serial(serial):
    text = serial.encode("ascii")[-8:]
    return {0x8900: words_of(text.rjust(8, b"0")[:8] + b"\0\0")}


def m1m30_totals(totals):
    regs = [0] * 20
    for value, first in zip(totals, (0x5000, 0x5004, 0x500C, 0x5010)):
        count = int(round(value / 10))
        regs[first - 0x5000:first - 0x5000 + 4] = words_of(struct.pack(">q", count))
    return {0x5000: regs}


# ABB IDM96: holding registers 100 to 154, no serial number. Each total is a
# triple of registers (millions, thousands, units) counting on modulo 10^9,
# in the order Ep+ (127), Eq+ (130), Ep- (133), Eq- (136). The instantaneous
# registers count 16384 for full scale: phase voltages 254 V, currents 5 A,
# phase powers 1270 W (signed), frequency 100 Hz.
def idm96_serial(_serial):
    return {}


def idm96_triple(value):
    n = round(value) % 1000000000
    return [n // 1000000, (n // 1000) % 1000, n % 1000]


def idm96_totals(totals):
    regs = [0] * 55
    for i in range(3):
        regs[i] = round(220.0 * 16384 / 254)  # phase voltages
        regs[6 + i] = round(2.0 * 16384 / 5)  # currents
        regs[10 + i] = struct.unpack(">H", struct.pack(">h", round(440.0 * 16384 / 1270)))[0]
    regs[26] = round(60.0 * 16384 / 100)
    for value, first in zip((totals[0], totals[2], totals[1], totals[3]), (127, 130, 133, 136)):
        regs[first - 100:first - 100 + 3] = idm96_triple(value)
    return {100: regs}


# Kron MultK: input registers 0 to 89; the serial number a signed 32-bit
# integer, high word first, in registers 0 and 1; every other value an IEEE
# single whose bytes stand least significant first. Totals in kWh and kvarh at
# 52 (Ep+), 54 (Eq+), 56 (Ep-), 58 (Eq-); frequency at 14, phase voltages at 16.
def multk_single(value):
    return words_of(struct.pack("<f", value))


def multk_serial(serial):
    return {0: words_of(struct.pack(">i", int(serial)))}


def multk_totals(totals):
    regs = [0] * 88
    regs[14 - 2:16 - 2] = multk_single(60.0)
    for i in range(3):
        regs[16 - 2 + 2 * i:18 - 2 + 2 * i] = multk_single(220.0)
    for value, first in zip((totals[0], totals[2], totals[1], totals[3]), (52, 54, 56, 58)):
        regs[first - 2:first] = multk_single(value / 1000)
    return {2: regs}


# Schneider PM1200: holding registers 3700 to 3717 (angles) and 3900 to 3973;
# every value an IEEE single in two registers, the low-order word first. The
# phase rows of 3916 repeat every 14 registers: apparent, active and reactive
# power, power factor, line voltage, phase voltage, current. Totals in Wh and
# varh: Ep+ 3960, Ep- 3968; each reactive direction in two registers (3962 +
# 3970, 3964 + 3972), split as pm1200_parts does.
def pm1200_single(value):
    high, low = struct.unpack(">HH", struct.pack(">f", value))
    return [low, high]


def pm1200_parts(value):
    first = math.floor(value / 2)
    return first, value - first


def pm1200_serial(_serial):
    return {}


def pm1200_totals(totals):
    angles = [0] * 18
    for i, (voltage, offset) in enumerate(((0.0, 30.0), (-120.0, 30.0), (120.0, 30.0))):
        angles[4 + 2 * i:6 + 2 * i] = pm1200_single(voltage)
        angles[10 + 2 * i:12 + 2 * i] = pm1200_single(offset)
    regs = [0] * 74

    def put(register, value):
        regs[register - 3900:register - 3898] = pm1200_single(value)

    for register, value in ((3900, 3300.0), (3902, 3000.0), (3904, 1200.0), (3906, 0.9),
                            (3908, 400.0), (3910, 230.0), (3912, 5.0), (3914, 60.0)):
        put(register, value)
    for phase in range(3):
        base = 3916 + 14 * phase
        for row, value in enumerate((1100.0, 1000.0, 400.0, 0.9, 400.0 + phase, 230.0 + phase, 5.0 + phase)):
            put(base + 2 * row, value)
    put(3960, totals[0])
    put(3968, totals[1])
    for value, registers in ((totals[2], (3962, 3970)), (totals[3], (3964, 3972))):
        for register, part in zip(registers, pm1200_parts(value)):
            put(register, part)
    return {3700: angles, 3900: regs}
# Weg MMW03: holding registers 470 to 485, eight signed 32-bit integers high
# word first, in kWh and kvarh, no serial number. Each total is counted in two
# of them four pairs apart: Ep+ 470 and 478, Ep- 472 and 480, Eq+ 474 and 482,
# Eq- 476 and 484; the simulator splits a total's whole kWh between the two.
def mmw03_serial(_serial):
    return {}


def mmw03_totals(totals):
    first, second = [], []
    for value in totals:
        n = round(value / 1000)
        first.append(n // 2)
        second.append(n - n // 2)
    return {470: words_of(struct.pack(">4i", *first) + struct.pack(">4i", *second))}


# Schneider PM2100: the serial number a signed 32-bit integer, high word
# first, in holding registers 129 and 130; six IEEE singles, high byte first,
# in kWh and kvarh from register 2699: Ep+ (2699), Ep- (2701), two unused
# values, Eq+ (2707), Eq- (2709).
def pm2100_serial(serial):
    return {129: words_of(struct.pack(">i", int(serial)))}


def pm2100_totals(totals):
    ep_pos, ep_neg, eq_pos, eq_neg = (value / 1000 for value in totals)
    return {2699: words_of(struct.pack(">6f", ep_pos, ep_neg, 1.0, 2.0, eq_pos, eq_neg))}


MODELS = {
    "ABB-M1M30": {"function": 3, "serial": m1m30_serial, "totals": m1m30_totals, "totals_first": 0x5000},
    "ABB-IDM96": {"function": 3, "serial": idm96_serial, "totals": idm96_totals, "totals_first": 100},
    "Kron-MultK": {"function": 4, "serial": multk_serial, "totals": multk_totals, "totals_first": 0},
    "Schneider-PM1200": {"function": 3, "serial": pm1200_serial, "totals": pm1200_totals, "totals_first": 3900},
    "Weg-MMW03": {"function": 3, "serial": mmw03_serial, "totals": mmw03_totals, "totals_first": 470},
    "Schneider-PM2100": {"function": 3, "serial": pm2100_serial, "totals": pm2100_totals, "totals_first": 2699},
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--device", required=True)
    ap.add_argument("--model", default="ABB-M1M30", choices=sorted(MODELS))
    ap.add_argument("--address", type=int, default=1)
    args = ap.parse_args()
    model = MODELS[args.model]
    block = ModbusSequentialDataBlock(0, [0] * 65536)
    context = ModbusSlaveContext(hr=block, ir=block, zero_mode=True)
    state = {"serial": "00000000", "totals": [0.0] * 4, "step": [0.0] * 4}

    def publish():
        regs = dict(model["serial"](state["serial"]))
        regs.update(model["totals"](state["totals"]))
        for first, values in regs.items():
            block.setValues(first, values)

    publish()
    fd = open_raw(args.device)
    framer = rtu_framer()
    faults = []

    def answer(request):
        if request.unit_id != args.address:
            out(f"other {request.unit_id} {request.function_code}")
            return
        out(f"req {request.unit_id} {request.function_code} {request.address} {request.count}")
        kind = faults.pop(0) if faults else "ok"
        if kind == "exception":
            response = request.doException(4)
        else:
            response = request.execute(context)
        response.unit_id = request.unit_id
        if kind == "function":
            # The same answer under another function code, CRC made anew.
            response.function_code = 4 if request.function_code == 3 else 3
        packet = rtu_packet(framer, response, kind)
        if packet is None:
            out("ans silence")
        else:
            os.write(fd, packet)
            out(f"ans {kind}")
        if not isinstance(response, ExceptionResponse) and request.address == model["totals_first"]:
            state["totals"] = [t + s for t, s in zip(state["totals"], state["step"])]
            publish()

    def command(words):
        if words[0] == "serial":
            state["serial"] = words[1]
        elif words[0] == "totals":
            state["totals"] = [float(w) for w in words[1:5]]
        elif words[0] == "step":
            state["step"] = [float(w) for w in words[1:5]]
        elif words[0] == "fault":
            faults.extend([words[1]] * int(words[2]))
        publish()
        out("set")

    serve(fd, command, rtu_receiver(framer, answer, [args.address]))


if __name__ == "__main__":
    main()
