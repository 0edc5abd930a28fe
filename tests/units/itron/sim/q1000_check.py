#!/usr/bin/python3
"""Compares the table "Medições" of a unit database (SQLite) with a meter
memory dump of q1000_sim.py. Prints "match N" when the table holds exactly
the dumped records with their counters, else "mismatch" and what differs."""
import datetime
import sqlite3
import sys

FIELDS = ["Wh +", "Wh -", "varh +", "varh -", "Vh a", "Vh b", "Vh c", "Ah a", "Ah b", "Ah c",
          "SLC Wh +", "SLC Wh -", "SLC varh +", "SLC varh -"]


def main():
    db, dump = sys.argv[1], sys.argv[2]
    want = {}
    with open(dump) as f:
        for line in f:
            parts = line.split()
            if parts:
                want[parts[0] + " " + parts[1]] = [int(v) for v in parts[2:]]
    con = sqlite3.connect(db)
    columns = ", ".join('"' + c + '"' for c in ["Data"] + FIELDS)
    got = {}
    for row in con.execute(f'SELECT {columns} FROM "Medições"'):
        stamp = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=row[0])
        stamp = (stamp + datetime.timedelta(milliseconds=500)).replace(microsecond=0)
        key = stamp.strftime("%Y-%m-%d %H:%M:%S")
        if key in got:
            print(f"mismatch twice {key}")
            return
        got[key] = list(row[1:])
    if got == want:
        print(f"match {len(got)}")
        return
    missing = sorted(set(want) - set(got))
    extra = sorted(set(got) - set(want))
    wrong = sorted(k for k in set(want) & set(got) if want[k] != got[k])
    print(f"mismatch missing {len(missing)} {missing[:3]} extra {len(extra)} {extra[:3]} wrong {len(wrong)} {wrong[:3]}")


if __name__ == "__main__":
    main()
