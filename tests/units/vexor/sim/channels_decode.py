#!/usr/bin/python3
"""Independent decoder of the flow (HX, type 4) and quantities (HY, type 5)
registrars' mass-memory images, checked against a unit database.

Reads the image (newest record at offset 0), decodes it from the oldest record
to the newest as the registrar's record format says, and compares the rows it
gives with the rows of "Medições" and "Interrupções" of the database (which
must have been empty before the image was stored; fields no record fills
hold 0). Prints "ok" or the first differences.

  channels_decode.py --type 4 --image FILE --db FILE
"""
import argparse
import datetime
import sqlite3
import sys

EPOCH = datetime.datetime(1899, 12, 30)


def record_date(rec):
    year, month, day, hour, minute, second = rec[2:8]
    if month == 0 or day == 0:
        return None
    try:
        return datetime.datetime(2000 + year, month, day, hour, minute, second)
    except ValueError:
        return None


def decode(image, kind):
    rows, stops = {}, {}
    running = None
    i = len(image) // 8 - 1
    width = 8 if kind == 4 else 12
    while i >= 0:
        rec = image[8 * i: 8 * i + 8]
        k = rec[0]
        if k in (128, 130):
            running = record_date(rec)
        elif k == 129:
            start = record_date(rec)
            running = start
            if i > 0 and image[8 * (i - 1)] == 130:
                i -= 1
                end = record_date(image[8 * i: 8 * i + 8])
                if start is not None and end is not None and start < end:
                    stops[start] = end
                else:
                    running = end
        elif k < 96 and running is not None:
            date = datetime.datetime(running.year, running.month, running.day) + datetime.timedelta(minutes=15 * k)
            channel = rec[1]
            if kind == 4:
                if channel <= 3 and rec[3] <= 1:
                    value = (rec[4] << 8 | rec[5]) + ((rec[6] & 0x7F) << 24 | rec[7] << 16)
                    rows.setdefault(date, [0] * width)[2 * channel + rec[3]] = value
                    running = date
            else:
                running = date
                if channel <= 3:
                    values = [rec[2] << 8 | rec[3], rec[4] << 8 | rec[5], rec[6] << 8 | rec[7]]
                    row = rows.setdefault(date, [0] * width)
                    for j, v in enumerate(values):
                        row[3 * channel + j] = v - 65536 if v >= 32768 else v
        i -= 1
    return rows, stops


def from_serial(value):
    return EPOCH + datetime.timedelta(seconds=round(value * 86400))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--type", type=int, required=True, choices=(4, 5))
    ap.add_argument("--image", required=True)
    ap.add_argument("--db", required=True)
    args = ap.parse_args()
    with open(args.image, "rb") as f:
        image = f.read()
    rows, stops = decode(image, args.type)
    db = sqlite3.connect(args.db)
    stored = {from_serial(r[0]): list(r[1:]) for r in db.execute('SELECT * FROM "Medições"')}
    stored_stops = {from_serial(r[0]): from_serial(r[1]) for r in db.execute('SELECT * FROM "Interrupções"')}
    problems = []
    for date in sorted(set(rows) | set(stored)):
        if rows.get(date) != stored.get(date):
            problems.append(f"{date}: decoded {rows.get(date)} stored {stored.get(date)}")
    if stops != stored_stops:
        problems.append(f"interruptions: decoded {stops} stored {stored_stops}")
    print("ok" if not problems else "\n".join(problems[:5]))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
