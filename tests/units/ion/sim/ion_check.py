#!/usr/bin/python3
"""Reads "Medições" of an ION unit database with sqlite3 and checks that it
holds exactly the simulator's records FIRST to LAST, each at its local time
(the meter's stamp moved by the whole hours of its offset) with its values as
single-precision numbers, energies in Wh. Prints "ok N" or "bad WHY"."""
import argparse
import sqlite3
import struct

from ion_sim import BASE, record_values


def single(x):
    return struct.unpack(">f", struct.pack(">f", x))[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--db", required=True)
    ap.add_argument("--offset-hours", type=int, required=True)
    ap.add_argument("--first", type=int, required=True)
    ap.add_argument("--last", type=int, required=True)
    args = ap.parse_args()
    con = sqlite3.connect(f"file:{args.db}?mode=ro", uri=True)
    columns = ["Data", "Ep+", "Ep-", "Eq+", "Eq-", "Vf1", "Vf2", "Vf3", "I1", "I2", "I3"]
    rows = con.execute("SELECT " + ", ".join(f'"{c}"' for c in columns) + ' FROM "Medições" ORDER BY "Data"').fetchall()
    expected = list(range(args.first, args.last + 1))
    if len(rows) != len(expected):
        print(f"bad {len(rows)} rows, expected {len(expected)}")
        return
    for n, row in zip(expected, rows):
        local = BASE + 300 * n + 3600 * args.offset_hours
        serial = local / 86400.0 + 25569
        if abs(row[0] - serial) * 86400 > 0.5:
            print(f"bad record {n}: date {row[0]} expected {serial}")
            return
        values = [single(v) for v in record_values(n)]
        values = [single(v * 1000) if i < 4 else v for i, v in enumerate(values)]
        for i, (got, want) in enumerate(zip(row[1:], values)):
            if got != want:
                print(f"bad record {n}: {columns[i + 1]} {got} expected {want}")
                return
    print(f"ok {len(rows)}")


if __name__ == "__main__":
    main()
