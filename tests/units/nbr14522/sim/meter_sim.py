#!/usr/bin/python3
"""NBR 14522 meter simulator on a serial device (one end of a pseudo-terminal
pair), in one of the three framings: 1 plain frames (ENQ before answers,
ACK/NAK between blocks), 2 behind an Elo converter (selection echo, envelopes),
3 addressed frames (next and repeat requests).

The meter: serial number, channel groups, per group the end of the last
interval, the billing period start, the previous period, and 12-bit interval
values (current and previous period), alterations, interruptions,
instantaneous values and measurement parameters. The CRCs are crcmod's.

Commands on stdin, one per line ("set" answers each):
  groups N                 channel groups (byte 246 of 0x21)
  end G Y M D h m s        end of group G's last interval
  start G Y M D h m s      start of the current billing period
  prev G Y M D h m s Y M D h m s   previous period start and end
  values G N               group G's current mass memory holds N values
  prevvalues G N           its previous period's mass memory
  codes G A B C            the quantity codes of its three channels (answers 0x21, 0x22)
  gain G N                 N more values, the end moves 5 minutes a group of three
  clock Y M D h m s        the instantaneous values' clock
  alteration Y M D h m s CODE   one more alteration record
  occur CODE               the next answer is occurrence CODE (0x40)
  answer39                 the next answer is 0x39
  fault KIND N             the next N answers: crc, nak, wait, silence, serial,
                           stale (a mass-memory answer without its middle block),
                           block1000, groups9, short (count above the values sent)
  midfault KIND K N        the next N times block K (from 1) of a mass-memory
                           answer is due: crc (damaged), nak, wait (plain
                           framing), silence (nothing more), cut (the line
                           drops inside the block), reset (the meter restarts
                           inside the block and closes one more interval),
                           repeat (block K-1 again), occur (an occurrence 0x12
                           in its place)
  linetime BAUD            wait each answer's line time at BAUD
  quit
On stdout: "ready", "cmd CC P1 P2" for each command frame (hex), "ans KIND"
for each answer, "mid KIND K" for each fault inside an answer, "set" after
each stdin command.
"""
import argparse
import os
import pathlib
import struct
import sys

import crcmod.predefined

sys.path.insert(0, str(next(p for p in pathlib.Path(__file__).resolve().parents if p.name == "tests") / "support" / "sim"))
from device_sim import open_raw, out, serve, wait_line_time  # noqa: E402

ARC = crcmod.predefined.mkCrcFun("crc-16")
MODBUS = crcmod.predefined.mkCrcFun("modbus")
ENQ, EOT, ACK, NAK, DLE = 0x05, 0x04, 0x06, 0x15, 0x10


def bcd(v):
    return ((v // 10) % 10) << 4 | (v % 10)


def dt_bytes(d):
    """Time (h m s) then date (D M YY) as BCD; d = (Y, M, D, h, m, s) or None."""
    if d is None:
        return bytes(6)
    y, mo, da, h, mi, s = d
    return bytes([bcd(h), bcd(mi), bcd(s), bcd(da), bcd(mo), bcd(y % 100)])


def bcd6(n):
    return bytes([bcd(n // 10000), bcd((n // 100) % 100), bcd(n % 100)])


def seal(block):
    b = bytearray(block[:256])
    c = ARC(bytes(b))
    return bytes(b) + bytes([c & 0xFF, c >> 8])


def add_minutes(d, minutes):
    import datetime
    t = datetime.datetime(*d) + datetime.timedelta(minutes=minutes)
    return (t.year, t.month, t.day, t.hour, t.minute, t.second)


class Meter:
    def __init__(self, serial):
        self.serial = serial
        self.groups = 1
        self.end = {}
        self.start = {}
        self.prev = {}
        self.values = {}
        self.prevvalues = {}
        self.clock = (2020, 10, 5, 12, 30, 45)
        self.alterations = []
        self.group = 0
        self.days = 0
        self.codes = {}
        self.midfaults = []  # [kind, block, times left]

    def gain(self, g, n):
        self.values[g] = self.values.get(g, 0) + n
        self.end[g] = add_minutes(self.end[g], 5 * (n // 3))

    def midfault(self, index):
        """The fault due when block `index` (from 0) of a mass-memory answer
        is to be sent, or None; each firing uses up one of its times."""
        for f in self.midfaults:
            if f[1] == index + 1 and f[2] > 0:
                f[2] -= 1
                if f[2] == 0:
                    self.midfaults.remove(f)
                return f[0]
        return None

    def occurrence(self, code):
        b = self.head(0x40)
        b[5] = code
        return seal(b)

    def head(self, code, serial=None):
        s = self.serial if serial is None else serial
        b = bytearray(258)
        b[0] = code
        b[1:5] = bytes([bcd(s // 1000000), bcd((s // 10000) % 100), bcd((s // 100) % 100), bcd(s % 100)])
        return b

    def vals(self, g, previous=False):
        n = (self.prevvalues if previous else self.values).get(g, 0)
        return [((i * 37 + g * 11 + (500 if previous else 0)) % 4096) for i in range(n)]

    def count_for(self, code, g, fault):
        if code == 0x51:
            total = len(self.vals(g))
            n = total if self.days == 0 else min(total, self.days * 288 * 3)
        else:
            n = len(self.vals(g, code == 0x22))
        return n + (300 if fault == "short" else 0)

    def single(self, code, p1, p2, fault):
        b = self.head(code)
        if code == 0x14:
            b[5:11] = dt_bytes(self.clock)
            floats = {11: 127.3, 15: 127.1, 19: 126.9, 23: 220.4, 27: 220.1, 31: 219.8, 35: 5.0, 39: 4.9, 43: 5.1,
                      51: 600.0, 55: 610.0, 59: 590.0, 63: 1800.0, 67: 150.0, 71: 140.0, 75: 160.0, 79: 450.0,
                      131: 0.92, 135: 0.93, 139: 0.91, 143: 0.92, 167: 30.0, 171: 31.0, 175: 29.0, 179: 35.5,
                      183: 59.98, 197: 0.0, 201: 240.0, 205: 120.0}
            for at, v in floats.items():
                b[at:at + 4] = struct.pack("<f", v)
            b[147:151] = b"ICIC"
        elif code in (0x21, 0x51):
            g = p2
            self.group = g
            if code == 0x51:
                self.days = (p1 >> 4) * 10 + (p1 & 0x0F)
            b[12:18] = dt_bytes(self.end.get(g))
            b[18:24] = dt_bytes(self.start.get(g))
            b[74:77] = bcd6(self.count_for(code, g, fault))
            b[152:154] = bytes([0x12, 0x10])
            b[195:198] = bytes(self.codes.get(g, (0, 0, 0)))
            b[246] = 9 if fault == "groups9" else self.groups
        elif code == 0x22:
            g = p2
            self.group = g
            pv = self.prev.get(g, (None, None))
            b[18:24] = dt_bytes(pv[1])
            b[24:30] = dt_bytes(pv[0])
            b[77:80] = bcd6(self.count_for(code, g, fault))
            b[195:198] = bytes(self.codes.get(g, (0, 0, 0)))
        elif code == 0x80:
            b[141:147] = bcd6(1) + bcd6(1)
            b[153:159] = bcd6(1) + bcd6(1)
            b[159:165] = bcd6(40) + bcd6(1)
            b[202:216] = b"MEDIDOR 0001\x00\x00"
        elif code == 0x28:
            for r, (d, c) in enumerate(self.alterations[-16:]):
                at = 5 + 10 * r
                b[at] = bcd(c)
                b[at + 1:at + 4] = bytes([0x12, 0x34, 0x56])
                b[at + 4:at + 10] = dt_bytes(d)
        elif code == 0x25:
            b[5:17] = dt_bytes((2020, 10, 1, 8, 0, 0)) + dt_bytes((2020, 10, 1, 8, 30, 0))
        elif code == 0x37:
            b[5] = p1
        else:
            b[7] = p2
        return [seal(b)]

    def mass(self, code, fault):
        g = self.group
        values = self.vals(g, code == 0x27)
        if code == 0x52:
            total = values
            n = len(total) if self.days == 0 else min(len(total), self.days * 288 * 3)
            values = total[len(total) - n:]
        data = bytearray()
        for j in range(0, len(values), 2):
            a = values[j]
            c = values[j + 1] if j + 1 < len(values) else 0
            data += bytes([a & 0xFF, ((a >> 8) << 4) | (c >> 8), c & 0xFF])
        k = max(1, (len(values) + 165) // 166)
        blocks = []
        for i in range(k):
            b = self.head(code)
            number = i + 1 + (1000 if i == k - 1 else 0)
            if fault == "block1000" and i == 0:
                number = 1000
            b[5] = bcd(number // 100)
            b[6] = bcd(number % 100)
            chunk = data[249 * i:249 * (i + 1)]
            b[7:7 + len(chunk)] = chunk
            blocks.append(seal(b))
        if fault == "stale" and len(blocks) > 2:
            del blocks[1]
        return blocks

    def answer(self, code, p1, p2, fault):
        if code in (0x26, 0x27, 0x52):
            return self.mass(code, fault)
        return self.single(code, p1, p2, fault)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--device", required=True)
    ap.add_argument("--framing", type=int, default=1, choices=(1, 2, 3))
    ap.add_argument("--address", type=int, default=1)
    ap.add_argument("--serial", type=int, default=12345678)
    args = ap.parse_args()
    meter = Meter(args.serial)
    fd = open_raw(args.device)
    faults = []
    extra = []  # one-off answers: ("occur", code) or ("39",)
    baud = 0
    rx = bytearray()
    transfer = None  # blocks of a multi-block answer being sent, and the next index
    selected = False

    def send(data):
        wait_line_time(len(data), baud)
        os.write(fd, bytes(data))

    def framed_block(block, damage):
        b = bytearray(block)
        if damage:
            b[100] ^= 0x01
        if args.framing == 3:
            a = bytearray([bcd(args.address), 0x99]) + b[:256]
            c = MODBUS(bytes(a))
            a += bytes([c & 0xFF, c >> 8])
            if damage:
                a[50] ^= 0x02
            return bytes(a)
        return bytes(b)

    def respond(code, p1, p2):
        nonlocal transfer
        out(f"cmd {code:02X} {p1:02X} {p2:02X}")
        fault = faults.pop(0) if faults else "ok"
        if fault == "silence":
            out("ans silence")
            return
        transfer = None
        if fault == "nak" and args.framing == 1:
            send(bytes([NAK]))
            out("ans nak")
            return
        if fault == "wait" and args.framing == 1:
            send(bytes([DLE, 0x04]))
            out("ans wait")
            return
        if extra and code != 0x37:
            kind = extra.pop(0)
            b = meter.head(0x40 if kind[0] == "occur" else 0x39)
            if kind[0] == "occur":
                b[5] = kind[1]
            blocks = [seal(b)]
        else:
            serial = meter.serial + 1 if fault == "serial" else None
            blocks = meter.answer(code, p1, p2, fault)
            if serial is not None:
                blocks = []
                for blk in meter.answer(code, p1, p2, "ok"):
                    b = bytearray(blk)
                    b[1:5] = meter.head(code, serial)[1:5]
                    blocks.append(seal(b))
        damage = fault == "crc"
        if args.framing == 2:
            if len(blocks) == 1 and code not in (0x26, 0x27, 0x52):
                data = bytes([2, 1, 2, 5]) + framed_block(blocks[0], damage) + bytes([2, 0, 0, 4])
            else:
                data = bytes([2, 1, 2, 6])
                for i, blk in enumerate(blocks):
                    tail = bytes([2, 0, 0, 4]) if i == len(blocks) - 1 else bytes(4)
                    mid = meter.midfault(i) if code in (0x26, 0x27, 0x52) else None
                    if mid:
                        out(f"mid {mid} {i + 1}")
                    if mid == "occur":
                        data = bytes([2, 1, 2, 5]) + framed_block(meter.occurrence(0x12), False) + bytes([2, 0, 0, 4])
                        break
                    if mid == "silence":
                        break
                    if mid in ("cut", "reset"):
                        data += framed_block(blk, False)[:100]
                        if mid == "reset":
                            meter.gain(meter.group, 3)
                        break
                    if mid == "repeat" and i > 0:
                        blk = blocks[i - 1]
                    data += framed_block(blk, (damage and i == 0) or mid == "crc") + tail
            send(data)
        else:
            transfer = [blocks, 0, damage, False]
            send_current()
        out(f"ans {fault}")

    def send_current():
        """Block transfer[1] of the answer being sent, or the fault due in its place."""
        nonlocal transfer
        blocks, i, damage, _ = transfer
        lead = bytes([ENQ]) if args.framing == 1 else b""
        transfer[2] = False
        transfer[3] = False
        mid = meter.midfault(i) if blocks[0][0] in (0x26, 0x27, 0x52) else None
        if mid:
            out(f"mid {mid} {i + 1}")
        if mid == "nak" and args.framing == 1:
            send(bytes([NAK]))
            transfer = None
        elif mid == "wait" and args.framing == 1:
            # Asked again for the same block: the reader repeats its ACK.
            send(bytes([DLE, 0x04]))
            transfer[3] = True
        elif mid == "silence":
            transfer = None
        elif mid in ("cut", "reset"):
            send((lead + framed_block(blocks[i], False))[:100])
            transfer = None
            if mid == "reset":
                meter.gain(meter.group, 3)
        elif mid == "occur":
            send(lead + framed_block(meter.occurrence(0x12), False))
            transfer = None
        elif mid == "repeat" and i > 0:
            send(lead + framed_block(blocks[i - 1], False))
        else:
            send(lead + framed_block(blocks[i], damage or mid == "crc"))

    def on_bytes():
        nonlocal rx, transfer, selected
        while rx:
            if args.framing == 1:
                if rx[0] in (ACK, NAK):
                    b = rx.pop(0)
                    if transfer is None:
                        continue
                    if b == ACK and not transfer[3]:
                        transfer[1] += 1
                        if transfer[1] >= len(transfer[0]):
                            transfer = None
                            continue
                    send_current()
                    continue
                if len(rx) < 66:
                    return
                frame, rx = rx[:66], rx[66:]
                if ARC(bytes(frame)) != 0:
                    out("bad frame")
                    continue
                respond(frame[0], frame[4], frame[5])
            elif args.framing == 2:
                if rx[0] == 0x01:
                    if len(rx) < 6:
                        return
                    sel, rx = rx[:6], rx[6:]
                    selected = bytes(sel[:5]) == bytes([1, 0, 2, 2, 3]) and sel[5] == args.address
                    if selected:
                        send(bytes(sel))
                        out("selected")
                    continue
                if rx[0] != 0x02:
                    rx.pop(0)
                    continue
                if len(rx) < 70:
                    return
                env, rx = rx[:70], rx[70:]
                if not selected or ARC(bytes(env[4:70])) != 0:
                    out("bad frame")
                    continue
                respond(env[4], env[8], env[9])
            else:
                if len(rx) < 68:
                    return
                req, rx = rx[:68], rx[68:]
                if MODBUS(bytes(req)) != 0 or req[0] != bcd(args.address):
                    out("bad frame")
                    continue
                code, p1, p2 = req[2], req[6], req[7]
                if transfer is not None and code in (0x26, 0x27, 0x52) and p1 in (1, 2) and p2 == 0:
                    if p1 == 1 and not transfer[3]:
                        transfer[1] += 1
                    if transfer[1] < len(transfer[0]):
                        send_current()
                        continue
                transfer = None
                respond(code, p1, p2)

    def command(words):
        nonlocal baud
        w = words[0]
        nums = [int(x, 0) for x in words[1:] if x.lstrip("-").isdigit() or x.startswith("0x")]
        if w == "groups":
            meter.groups = nums[0]
        elif w == "end":
            meter.end[nums[0]] = tuple(nums[1:7])
        elif w == "start":
            meter.start[nums[0]] = tuple(nums[1:7])
        elif w == "prev":
            meter.prev[nums[0]] = (tuple(nums[1:7]), tuple(nums[7:13]))
        elif w == "values":
            meter.values[nums[0]] = nums[1]
        elif w == "prevvalues":
            meter.prevvalues[nums[0]] = nums[1]
        elif w == "codes":
            meter.codes[nums[0]] = tuple(nums[1:4])
        elif w == "gain":
            meter.gain(*nums)
        elif w == "midfault":
            meter.midfaults.append([words[1], nums[0], nums[1]])
        elif w == "clock":
            meter.clock = tuple(nums[0:6])
        elif w == "alteration":
            meter.alterations.append((tuple(nums[0:6]), nums[6]))
        elif w == "occur":
            extra.append(("occur", nums[0]))
        elif w == "answer39":
            extra.append(("39",))
        elif w == "fault":
            faults.extend([words[1]] * int(words[2]))
        elif w == "linetime":
            baud = nums[0]
        out("set")

    def received(data):
        rx.extend(data)
        on_bytes()

    # A failed read of the line is passed over: the meter goes on answering.
    serve(fd, command, received, read_errors=(OSError,))


if __name__ == "__main__":
    main()
