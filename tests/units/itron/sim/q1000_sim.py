#!/usr/bin/python3
"""Itron Q1000 meter simulator on a serial device (one end of a pseudo-terminal
pair), written from the meter's session protocol alone: its own CRC-16/CMS,
escaping and answer layouts.

The meter keeps a mass memory of 5-minute records ending at --end (the newest
stamp), a clock two minutes past it, its serial number and constants. Counter k
of record i is (i * 31 + k * 7) & 0xFFFF, i counting from the oldest record
the meter ever had (so records added later keep the same formula).

Commands on stdin, one per line:
  fault KIND N   the next N answers get fault KIND: crc, cut (the line drops
                 after an escaped end flag), split (sent in pieces), silence,
                 unknown (control byte 0xA8), connreq (its own connect request
                 instead), empty (a block without records), position (a block
                 at another position), dayzero (a block whose third record has
                 day 0), address (another address byte), ok (none)
  nofaults       forget the faults still queued
  serial S       answer the identification with serial S from now on
  advance N      record N more intervals (the clock moves with them)
  linetime BAUD  before each answer, wait the line time at BAUD of the request and
                 the answer (0: off)
  dump PATH      write the memory as lines "yyyy-mm-dd hh:mm:ss c0 ... c13"
  stats          print "stats RECEIVED SENT" (bytes over the line so far)
  quit
On stdout: "ready", then "req NAME" for each request, "ans KIND" for each
answer sent, and "set" (or "dumped", "stats ...") after each command.
"""
import argparse
import datetime
import os
import pathlib
import struct
import sys
import time

sys.path.insert(0, str(next(p for p in pathlib.Path(__file__).resolve().parents if p.name == "tests") / "support" / "sim"))
from device_sim import open_raw, out, serve, wait_line_time  # noqa: E402

FLAG_START, FLAG_END, ESC = 0x7F, 0x7E, 0x7D
STEP = datetime.timedelta(minutes=5)


def crc_cms(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def frame(address, control, data=b"", bad_crc=False):
    raw = bytes([0xFE, address, control]) + bytes(data)
    crc = crc_cms(raw)
    if bad_crc:
        crc ^= 0x0101
    raw += bytes([crc >> 8, crc & 0xFF])
    out = bytearray([FLAG_START])
    for b in raw:
        if b in (FLAG_START, FLAG_END, ESC):
            out.append(ESC)
        out.append(b)
    out.append(FLAG_END)
    return bytes(out)


def date_bytes(d):
    return bytes([d.month, d.day, d.year % 100, d.hour, d.minute, d.second])


def parse_date(b):
    year = b[2] + (2000 if b[2] < 30 else 1900)
    try:
        return datetime.datetime(year, b[0], b[1], b[3], b[4], b[5])
    except ValueError:
        return datetime.datetime(1900, 1, 1)


def single(v):
    return struct.pack(">f", v)


class Meter:
    def __init__(self, args):
        self.address = args.address
        self.serial = args.serial
        end = datetime.datetime.strptime(args.end, "%Y-%m-%d %H:%M")
        self.first = end - (args.records - 1) * STEP
        self.count = args.records
        self.k, self.kv, self.ki = args.k, args.kv, args.ki
        self.identification = args.identification
        self.pointer = 0
        self.meter_send = 0
        self.faults = []
        self.baud = 0
        self.received = 0
        self.sent = 0
        # Bytes received since the last answer, whose line time the next answer waits too.
        self.unpaced = 0

    def stamp(self, i):
        return self.first + i * STEP

    def clock(self):
        return self.stamp(self.count - 1) + datetime.timedelta(minutes=2)

    def record(self, i, zero_day=False):
        d = self.stamp(i)
        head = bytearray(date_bytes(d))
        if zero_day:
            head[1] = 0
        counters = b"".join(struct.pack(">H", (i * 31 + k * 7) & 0xFFFF) for k in range(14))
        return bytes(head) + b"\x00\x00" + counters

    # Answer data by request.
    def identification_data(self):
        d = bytearray(b"\x0C\x01\x00\x0B" + bytes(149))
        d[17:33] = self.identification.encode().ljust(16, b" ")
        d[33:37] = single(self.ki)
        d[37:41] = single(self.kv)
        d[41:45] = single(self.k)
        d[46:62] = ("  " + str(self.serial)).encode().ljust(16, b"\x00")
        return bytes(d)

    def instant_data(self):
        d = bytearray(b"\x0C\x01\x00\x0B" + bytes(196))
        d[4:10] = date_bytes(self.clock())
        for k in range(3):
            d[12 + 4 * k:16 + 4 * k] = single(127.0 + k)
            d[40 + 4 * k:44 + 4 * k] = single(1000.0)
            d[56 + 4 * k:60 + 4 * k] = single(1.0)
        for k in range(4):
            d[24 + 4 * k:28 + 4 * k] = single(10.0)
        d[170:174] = single(60.0)
        return bytes(d)

    def phase_data(self, phase):
        d = bytearray(b"\x0C\x01\x00\x0B" + bytes(417))
        d[56:60] = single([0.0, 240.0, 120.0][phase])
        d[64:68] = single([10.0, 250.0, 130.0][phase])
        return bytes(d)

    def position_data(self):
        d = bytearray(b"\x0C\x01\x00\x0B" + bytes(84))
        d[18:22] = struct.pack(">I", self.pointer)
        d[42:48] = date_bytes(self.stamp(self.count - 1))
        return bytes(d)

    def block_data(self, kind):
        position = self.pointer + (5 if kind == "position" else 0)
        d = b"\x0C\x01\x00\x0B" + struct.pack(">I", position) + bytes(4)
        if kind != "empty":
            for n, i in enumerate(range(self.pointer, min(self.pointer + 11, self.count))):
                d += self.record(i, zero_day=(kind == "dayzero" and n == 2))
        self.pointer += 11
        return d

    def position_at(self, date):
        """The first record after the date."""
        i = 0
        while i < self.count and self.stamp(i) <= date:
            i += 1
        self.pointer = i

    def request(self, data):
        """(name, answer data, numbered) for a request; None for no answer."""
        if data == b"\x11":
            return ("wake", None)
        if data[:8] == bytes([0x01, 0x00, 0x01, 0x31, 0x00, 0x0F, 0x01, 0xA4]):
            return ("open", b"\x08" + bytes(8))
        if data[:6] == bytes([0x06, 0x01, 0x00, 0x00, 0x0A, 0x0B]):
            return ("login", b"\x0D\x00")
        if data[:9] == bytes([0x06, 0x01, 0x00, 0x00, 0x31, 0x0B, 0x00, 0x14, 0x00]) and len(data) >= 10:
            code = data[9]
            if code == 0x0C and len(data) >= 16:
                self.position_at(parse_date(data[10:16]))
                return ("search", b"\x0D\x00")
            if code == 0x04:
                return ("close", b"\x0D\x00")
            return (f"setup{code}", b"\x0D\x00")
        if data[:4] == bytes([0x05, 0x01, 0x00, 0x00]) and len(data) == 5:
            kind = self.faults[0] if self.faults else "ok"
            return {
                0x16: lambda: ("identification", self.identification_data()),
                0x13: lambda: ("instant", self.instant_data()),
                0x42: lambda: ("position", self.position_data()),
                0x3F: lambda: ("block", self.block_data(kind)),
            }.get(data[4], lambda: ("unknown", None))()
        if data[:6] == bytes([0x05, 0x01, 0x01, 0x00, 0x50, 0x04]) and len(data) == 7 and data[6] < 3:
            return (f"phase{data[6]}", self.phase_data(data[6]))
        return ("unknown", None)

    def info_frames(self, data, receive, kind):
        """The answer data in numbered frames of at most 256 bytes, the last with bit 3."""
        out = b""
        chunks = [data[i:i + 256] for i in range(0, len(data), 256)] or [b""]
        address = (self.address % 255) + 1 if kind == "address" else self.address
        for n, chunk in enumerate(chunks):
            last = n == len(chunks) - 1
            control = (self.meter_send << 4) | (8 if last else 0) | receive
            if kind == "unknown" and last:
                control = 0xA8
            out += frame(address, control, chunk, bad_crc=(kind == "crc" and last))
            self.meter_send = (self.meter_send + 1) & 7
        return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--device", required=True)
    ap.add_argument("--address", type=int, default=1)
    ap.add_argument("--serial", type=int, default=12345)
    ap.add_argument("--records", type=int, default=100)
    ap.add_argument("--end", default="2024-05-17 10:00")
    ap.add_argument("--k", type=float, default=1.2)
    ap.add_argument("--kv", type=float, default=1.0)
    ap.add_argument("--ki", type=float, default=40.0)
    ap.add_argument("--identification", default="SIM-Q1000")
    args = ap.parse_args()
    meter = Meter(args)

    fd = open_raw(args.device)

    def send(packet, kind):
        meter.sent += len(packet)
        wait_line_time(meter.unpaced + len(packet), meter.baud)
        meter.unpaced = 0
        if kind == "split":
            third = max(1, len(packet) // 3)
            for i in range(0, len(packet), third):
                os.write(fd, packet[i:i + third])
                time.sleep(0.03)
        else:
            os.write(fd, packet)

    def handle(address, control, data):
        if address != meter.address:
            return
        if control == 0xF4:
            meter.meter_send = 0
            out("req connect")
            send(frame(meter.address, 0xCE), "ok")
            out("ans ok")
            return
        if control != 0xC8 and control & 0x80:
            return  # the unit's acknowledgements and its connect acknowledgement
        name, answer = meter.request(data)
        if answer is None:
            if name != "wake":
                out(f"req {name}")
            return
        out(f"req {name}")
        kind = meter.faults.pop(0) if meter.faults else "ok"
        if kind == "silence":
            out("ans silence")
            return
        if kind == "connreq":
            send(frame(meter.address, 0xF4), kind)
            out("ans connreq")
            return
        numbered = control & 0x80 == 0
        receive = 0
        packet = b""
        if numbered:
            receive = ((control >> 4) + 1) & 7
            packet += frame(meter.address, 0x88 | receive)
        packet += meter.info_frames(answer, receive, kind)
        if kind == "cut":
            packet = packet[: len(packet) // 2] + bytes([ESC, FLAG_END])
        send(packet, kind)
        out(f"ans {kind}")

    def command(words):
        if words[0] == "fault":
            meter.faults.extend([words[1]] * int(words[2]))
            out("set")
        elif words[0] == "nofaults":
            meter.faults.clear()
            out("set")
        elif words[0] == "serial":
            meter.serial = int(words[1])
            out("set")
        elif words[0] == "advance":
            meter.count += int(words[1])
            out("set")
        elif words[0] == "linetime":
            meter.baud = int(words[1])
            out("set")
        elif words[0] == "dump":
            with open(words[1], "w") as f:
                for i in range(meter.count):
                    c = [(i * 31 + k * 7) & 0xFFFF for k in range(14)]
                    f.write(meter.stamp(i).strftime("%Y-%m-%d %H:%M:%S") + " " + " ".join(map(str, c)) + "\n")
            out("dumped")
        elif words[0] == "stats":
            out(f"stats {meter.received} {meter.sent}")

    buffer = bytearray()

    def received(data):
        meter.received += len(data)
        meter.unpaced += len(data)
        buffer.extend(data)
        # Whole frames: start flag to an end flag that is not escaped.
        while True:
            start = buffer.find(bytes([FLAG_START]))
            if start < 0:
                buffer.clear()
                break
            del buffer[:start]
            raw, escaped, end = bytearray(), False, -1
            for i in range(1, len(buffer)):
                b = buffer[i]
                if escaped:
                    raw.append(b)
                    escaped = False
                elif b == ESC:
                    escaped = True
                elif b == FLAG_END:
                    end = i
                    break
                elif b == FLAG_START:
                    raw = bytearray()
                else:
                    raw.append(b)
            if end < 0:
                break
            del buffer[:end + 1]
            if len(raw) >= 5 and crc_cms(raw) == 0:
                handle(raw[1], raw[2], bytes(raw[3:-2]))

    serve(fd, command, received)


if __name__ == "__main__":
    main()
