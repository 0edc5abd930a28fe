#!/usr/bin/python3
"""Prints what a Modbus meter's database holds of the web exchange, one line
per row: the measurements, the day marks and the billings (dates as whole
seconds), then the fields of the settings row that travel. Two databases that
print the same hold the same."""
import sqlite3
import sys


def cell(v):
    if isinstance(v, float):
        return str(round(v * 86400)) if v > 1000 else repr(v)
    return repr(v)


def main():
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
    for table in ("Medições", "Medições - sincronismos", "Faturamentos"):
        for row in db.execute('SELECT * FROM "%s" ORDER BY 1' % table):
            print(table, " ".join(cell(v) for v in row))
    names = [d[1] for d in db.execute('PRAGMA table_info("Configurações gerais")')]
    skip = ("Sincronismo", "Início de sincronização", "Conexão", "Habilitado", "Auto-sincronismo", "Silêncio",
            "Índice", "Último", "Exportação", "Id master")
    keep = [n for n in names if n != "Id" and not n.startswith(skip)]
    for row in db.execute('SELECT %s FROM "Configurações gerais"' % ", ".join('"%s"' % n for n in keep)):
        for name, value in zip(keep, row):
            print("settings", name, cell(value))


main()
