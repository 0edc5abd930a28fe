#!/usr/bin/python3
"""Independent check of a meter unit database after a simulated run.

The readings are known: reading n was taken at START + n * STEP seconds with
the totals INITIAL + n * DELTA (Wh, varh). From them this script chooses the
15-minute rows (the reading nearer each boundary crossed, ties to the later
one), packs each day's rows (00:07:30 to 00:07:29 of the next day) and
computes their CRC-16/MODBUS marks, then compares rows and marks with what
"Medições" and "Medições - sincronismos" hold. Prints "ok" or the differences.
"""
import argparse
import datetime
import math
import sqlite3
import struct

EPOCH = datetime.datetime(1899, 12, 30)
DAY0 = datetime.datetime(2000, 1, 1)


def crc16_modbus(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def mark_of(data):
    # Stored with the first wire byte (the CRC's low byte) as the high byte.
    crc = crc16_modbus(data)
    return ((crc & 0xFF) << 8) | (crc >> 8)


def from_serial(value):
    return EPOCH + datetime.timedelta(seconds=round(value * 86400))


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def stored_as(encoding, value):
    """The total a model's unit stores for a physical value, and its bytes in a mark."""
    if encoding == "idm96":
        # Whole counts below 10^9 on the meter, rounded halves to even.
        n = round(value) % 1000000000
        return n, struct.pack("<i", n)
    if encoding in ("multk", "pm2100"):
        # kWh as the meter's single, times 1000, stored as a single.
        v = f32(f32(value / 1000) * 1000)
        return v, struct.pack("<f", v)
    if encoding == "pm1200-reactive":
        # Two singles added, as the simulator splits the total.
        first = math.floor(value / 2)
        v = f32(f32(first) + f32(value - first))
        return v, struct.pack("<f", v)
    if encoding == "mmw03":
        # Whole kWh on the meter, times 1000, stored as a single.
        v = f32(round(value / 1000) * 1000)
        return v, struct.pack("<f", v)
    return f32(value), struct.pack("<f", f32(value))


def day_of(t):
    return ((t - datetime.timedelta(minutes=7, seconds=30)).date() - DAY0.date()).days


def interval_of(t):
    seconds = int((t - EPOCH).total_seconds()) - 1
    return (seconds // 60) // 15


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--db", required=True)
    ap.add_argument("--start", required=True, help="YYYY-MM-DDTHH:MM:SS of reading 0")
    ap.add_argument("--step", type=int, required=True, help="seconds between readings")
    ap.add_argument("--count", type=int, required=True)
    ap.add_argument("--initial", type=float, nargs=4, required=True)
    ap.add_argument("--delta", type=float, nargs=4, required=True)
    ap.add_argument("--encoding", default="m1m30", choices=["m1m30", "idm96", "multk", "mmw03", "pm2100", "pm1200"])
    args = ap.parse_args()
    assert mark_of(bytes.fromhex("010389000005")) == 0xAF95
    start = datetime.datetime.fromisoformat(args.start)
    readings = [(start + datetime.timedelta(seconds=n * args.step),
                 [i + n * d for i, d in zip(args.initial, args.delta)]) for n in range(args.count)]
    rows = {}
    for (t0, v0), (t1, v1) in zip(readings, readings[1:]):
        if interval_of(t0) == interval_of(t1):
            continue
        seconds = int((t1 - EPOCH).total_seconds())
        boundary = EPOCH + datetime.timedelta(seconds=seconds - seconds % 900)
        t, v = (t0, v0) if t1 - boundary > boundary - t0 else (t1, v1)
        encodings = [args.encoding] * 4
        if args.encoding == "pm1200":
            encodings = ["pm1200", "pm1200", "pm1200-reactive", "pm1200-reactive"]
        rows[t] = [stored_as(e, x) for e, x in zip(encodings, v)]
    days = {}
    for t in sorted(rows):
        packed = bytes([t.month, t.day, t.year % 100, t.hour, t.minute, t.second])
        packed += b"".join(b for _, b in rows[t])
        days.setdefault(day_of(t), b"")
        days[day_of(t)] += packed
    marks = {d: mark_of(p) for d, p in days.items()}

    db = sqlite3.connect(args.db)
    rows = {t: [x for x, _ in v] for t, v in rows.items()}
    stored = {from_serial(r[0]): [int(x) if args.encoding == "idm96" else f32(x) for x in r[1:]]
              for r in db.execute('SELECT "Data", "Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-" FROM "Medições"')}
    stored_marks = {r[0]: r[1] for r in db.execute('SELECT "Dia", "Sincronismo" FROM "Medições - sincronismos"')}
    problems = []
    for t in sorted(set(rows) | set(stored)):
        if rows.get(t) != stored.get(t):
            problems.append(f"row {t}: expected {rows.get(t)} stored {stored.get(t)}")
    for d in sorted(set(marks) | set(stored_marks)):
        if marks.get(d) != stored_marks.get(d):
            problems.append(f"mark {d}: expected {marks.get(d)} stored {stored_marks.get(d)}")
    print("\n".join(problems[:20]) if problems else f"ok {len(rows)} rows {len(marks)} marks")


if __name__ == "__main__":
    main()
