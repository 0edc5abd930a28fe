#!/usr/bin/python3
"""Reads a meter's settings rows with the sqlite3 program and recomputes each
row's "Sincronismo" from the Windows-1252 bytes of its text, as the central
server does. Prints "rows N", one "row <Data> <Sincronismo> <ok|bad>" per row
and "sync <a> <b>" for the meter's two synchronisation dates."""
import json
import subprocess
import sys


def crc16_modbus(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def query(db, sql):
    out = subprocess.run(["sqlite3", "-json", db, sql], check=True, capture_output=True, text=True).stdout
    return json.loads(out) if out.strip() else []


def main():
    db, table, row_id = sys.argv[1:4]
    rows = query(db, 'SELECT "Data", "Configurações" AS t, "Sincronismo" AS s FROM "%s" ORDER BY "Data"' % table)
    print("rows %d" % len(rows))
    for row in rows:
        crc = crc16_modbus(row["t"].encode("cp1252"))
        expected = 256 * (crc & 0xFF) + (crc >> 8)
        print("row %r %d %s" % (row["Data"], row["s"], "ok" if expected == row["s"] else "bad"))
    general = query(db, 'SELECT "Sincronismo - configurações de medição e faturamento" AS a, '
                        '"Início de sincronização - configurações de medição e faturamento" AS b '
                        'FROM "Configurações gerais" WHERE "Id" = \'%s\'' % row_id)
    for g in general:
        print("sync %r %r" % (g["a"], g["b"]))


main()
