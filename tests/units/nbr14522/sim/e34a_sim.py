#!/usr/bin/python3
"""Condominium meters sharing one serial line (one end of a pseudo-terminal
pair): each answers the 71-byte reading request (0x99, its serial as four BCD
bytes, command 0x23, CRC-16/ARC of bytes 5..68) addressed to its serial with a
258-byte answer: its serial at 1..4, the totals Ep+, Eq+ and Eq- as ten BCD
digits at 5, 79 and 153, CRC-16/ARC of bytes 0..255 at 256 (low byte first).
Requests for a serial that no meter has go unanswered. The CRCs are crcmod's.

Commands on stdin, one per line ("set" answers each):
  meter SERIAL EP EQP EQN   one more meter with its totals
  step SERIAL DEP DEQP DEQN each meter's totals move on by these after every answer
  totals SERIAL EP EQP EQN  a meter's totals now
  fault SERIAL KIND N       its next N answers: crc (one byte spoiled), short
                            (257 bytes), serial (another meter's serial),
                            digits (Ep+ not decimal)
  linetime BAUD             before each answer, wait the line time at BAUD of the
                            request and the answer (0: none)
  quit
On stdout: "ready", "req SERIAL" for each request, "ans SERIAL KIND" for each
answer, "set" after each stdin command.
"""
import argparse
import os
import pathlib
import sys

import crcmod.predefined

sys.path.insert(0, str(next(p for p in pathlib.Path(__file__).resolve().parents if p.name == "tests") / "support" / "sim"))
from device_sim import open_raw, out, serve, wait_line_time  # noqa: E402

ARC = crcmod.predefined.mkCrcFun("crc-16")
WRAP = 100000000


def bcd_digits(n, count):
    text = "%0*d" % (count * 2, n)
    return bytes(int(text[i:i + 2], 16) for i in range(0, count * 2, 2))


def answer(serial, totals, kind):
    a = bytearray(258)
    a[0] = 0x23
    a[1:5] = bcd_digits((serial + 1) % WRAP if kind == "serial" else serial, 4)
    for at, t in zip((5, 79, 153), totals):
        a[at:at + 5] = bcd_digits(t % WRAP, 5)
    if kind == "digits":
        a[9] = 0x9A
    c = ARC(bytes(a[:256]))
    a[256], a[257] = c & 0xFF, c >> 8
    if kind == "crc":
        a[100] ^= 0x01
    return bytes(a[:257] if kind == "short" else a)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--device", required=True)
    args = ap.parse_args()
    fd = open_raw(args.device)
    meters = {}  # serial: [totals, step, faults]
    baud = 0
    rx = bytearray()

    def on_bytes():
        while rx:
            start = rx.find(0x99)
            if start < 0:
                rx.clear()
                return
            del rx[:start]
            if len(rx) < 71:
                return
            frame = bytes(rx[:71])
            if ARC(frame[5:71]) != 0 or frame[5] != 0x23:
                del rx[:1]
                continue
            del rx[:71]
            serial = int(frame[1:5].hex())
            out("req %d" % serial)
            m = meters.get(serial)
            if m is None:
                continue
            kind = m[2].pop(0) if m[2] else "ok"
            data = answer(serial, m[0], kind)
            m[0] = [(t + s) % WRAP for t, s in zip(m[0], m[1])]
            out("ans %d %s" % (serial, kind))
            wait_line_time(len(frame) + len(data), baud)
            os.write(fd, data)

    def command(words):
        nonlocal baud
        w = words[0]
        nums = [int(x) for x in words[1:] if x.lstrip("-").isdigit()]
        if w == "meter":
            meters[nums[0]] = [nums[1:4], [0, 0, 0], []]
        elif w == "step":
            meters[nums[0]][1] = nums[1:4]
        elif w == "totals":
            meters[nums[0]][0] = nums[1:4]
        elif w == "fault":
            meters[nums[0]][2].extend([words[2]] * int(words[3]))
        elif w == "linetime":
            baud = nums[0]
        out("set")

    def received(data):
        rx.extend(data)
        on_bytes()

    serve(fd, command, received, read_errors=(OSError,))


if __name__ == "__main__":
    main()
