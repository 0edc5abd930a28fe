#!/usr/bin/python3
"""Older unit databases as earlier versions left them, and independent
readers of what the loader wrote (sqlite3 and crcmod, nothing of ours)."""
import datetime
import sqlite3
import sys

import crcmod


def serial(y, m, d):
    return float((datetime.date(y, m, d) - datetime.date(1899, 12, 30)).days)


def create(path, table, columns, key):
    db = sqlite3.connect(path)
    cols = ", ".join('"%s" %s' % c for c in columns)
    db.execute('CREATE TABLE "%s" (%s, PRIMARY KEY ("%s"))' % (table, cols, key))
    return db


def insert(db, table, row):
    names = ", ".join('"%s"' % k for k in row)
    marks = ", ".join("?" for _ in row)
    db.execute('INSERT INTO "%s" (%s) VALUES (%s)' % (table, names, marks), list(row.values()))


def registrar(path):
    """Meter 1 in the older column layout; meters 2 to 4 have no table."""
    cols = [("Data", "DATETIME REAL NOT NULL"), ("Descrição", "VARCHAR(100)"),
            ("Atual - demanda PU", "DOUBLE"), ("Demanda FPU", "DOUBLE"), ("Demanda PS", "DOUBLE"),
            ("Demanda FPS", "DOUBLE"), ("Código do consumidor", "VARCHAR(50)"), ("IP R$", "DOUBLE"),
            ("Meta", "DOUBLE")]
    db = create(path, "Medidor 1 - configurações", cols, "Data")
    for month, pu in ((4, 300.0), (5, 310.0)):
        insert(db, "Medidor 1 - configurações",
               {"Data": serial(2011, month, 1), "Descrição": "m%d" % month, "Atual - demanda PU": pu,
                "Demanda FPU": pu + 1, "Demanda PS": 500.0, "Demanda FPS": 501.0,
                "Código do consumidor": "C-9", "IP R$": 7.5, "Meta": 42.0})
    db.commit()


TEXT = "VARCHAR(100)"
NUMBER = "DOUBLE"
FLAG = "BOOLEAN INT"
LONG = "INT"

OLD_COLUMNS = [
    ("Descrição", TEXT), ("Código da unidade consumidora", TEXT), ("Fabricante", TEXT), ("Número de série", TEXT),
    ("K", NUMBER), ("Perdas de transformação %", NUMBER), ("Posto horário do medidor P", FLAG),
    ("Posto horário do medidor FPC", FLAG), ("Início posto horário P", "DATETIME REAL"),
    ("Início posto horário FPC", "DATETIME REAL"), ("Intervalo reativo do medidor", FLAG),
    ("Início intervalo reativo", "DATETIME REAL"), ("Feriado do medidor", FLAG), ("Período sazonal", LONG),
    ("Resolução normativa", LONG), ("Concessionária", TEXT), ("Grupo tarifário", TEXT), ("Tarifa", LONG),
    ("Demanda P", NUMBER), ("Demanda FP", NUMBER)] + [
    ("Meta " + d, NUMBER) for d in ("segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira",
                                    "sábado", "domingo", "feriado")] + [
    (c, NUMBER) for c in ("Azul R$/kW P", "Azul R$/kW FP", "Azul R$/MWh PU", "Azul R$/MWh FPU", "Azul R$/MWh PS",
                          "Azul R$/MWh FPS", "Verde R$/kW", "Verde R$/MWh PU", "Verde R$/MWh FPU", "Verde R$/MWh PS",
                          "Verde R$/MWh FPS", "Convencional R$/kW", "Convencional R$/MWh")]
for tariff in ("Azul", "Verde", "Convencional"):
    for n in (1, 2):
        OLD_COLUMNS += [("%s parcela adicional %d" % (tariff, n), TEXT), ("%s parcela adicional %d R$" % (tariff, n), NUMBER)]
OLD_COLUMNS += [(c, NUMBER) for c in ("EST R$/MWh 1", "EST R$/MWh 2", "EST limite 1", "EST limite 2",
                                      "EST faturamento mínimo")]
OLD_COLUMNS += [("EST parcela adicional 1", TEXT), ("EST parcela adicional 1 R$", NUMBER),
                ("EST parcela adicional 2", TEXT), ("EST parcela adicional 2 R$", NUMBER)]
OLD_COLUMNS += [(c, NUMBER) for c in ("ACL TUSD desconto %", "ACL TUSD R$/kW P 0", "ACL TUSD R$/kW P 1",
                                      "ACL TUSD R$/kW FP 0", "ACL TUSD R$/kW FP 1", "ACL TUSD R$/MWh P",
                                      "ACL TUSD R$/MWh FP", "ACL R$/MWh", "ACL fator de perdas %",
                                      "ACL encargo de conexão R$", "ACL contribuição CCEE R$")]
OLD_COLUMNS += [("ACL parcela adicional 1", TEXT), ("ACL parcela adicional 1 R$", NUMBER),
                ("ACL parcela adicional 2", TEXT), ("ACL parcela adicional 2 R$", NUMBER)]
OLD_COLUMNS += [(c, NUMBER) for c in ("B1 TE R$/MWh", "EAEEE R$/MWh", "ECE R$/MWh", "COSIP R$", "PIS %",
                                      "COFINS %", "ICMS %")]
OLD_COLUMNS += [("Multa", TEXT), ("Multa R$", NUMBER), ("Desconto", TEXT), ("Desconto R$", NUMBER),
                ("Não incidir ICMS sobre a demanda", FLAG), ("Exibição de faturas", LONG),
                ("Embutir PIS, COFINS e ICMS nas tarifas", FLAG)]


def settings_rows(path, meters):
    """Backup of a registrar with one-column-per-setting meter tables."""
    db = sqlite3.connect(path)
    for m, rows in meters.items():
        table = "Medidor %d - configurações" % m
        cols = ", ".join('"%s" %s' % c for c in [("Data", "DATETIME REAL NOT NULL")] + OLD_COLUMNS)
        db.execute('CREATE TABLE "%s" (%s, PRIMARY KEY ("Data"))' % (table, cols))
        for row in rows:
            insert(db, table, row)
    db.commit()


def backup(path):
    base = {"K": 1.5, "Perdas de transformação %": 2.0, "Posto horário do medidor P": 1, "Feriado do medidor": 0,
            "Descrição": "", "Código da unidade consumidora": "", "Azul R$/MWh PU": 123.25, "Demanda P": 300.0,
            "Demanda FP": 450.0, "Resolução normativa": 0, "ACL TUSD R$/kW P 0": 9.5, "Multa": "a<b>c"}
    rows = []
    for (y, m, d), reg in (((2010, 9, 14), 0), ((2012, 3, 10), 0), ((2015, 1, 1), 0), ((2016, 6, 1), 5)):
        r = dict(base)
        r["Data"] = serial(y, m, d)
        r["Resolução normativa"] = reg
        rows.append(r)
    settings_rows(path, {1: rows, 2: [dict(base, Data=serial(2013, 1, 1))], 4: [dict(base, Data=serial(2014, 1, 1))]})


def older(path):
    """A registrar's file whose meter settings tables keep the older layout."""
    db = sqlite3.connect(path)
    for m in range(1, 5):
        db.execute('DROP TABLE IF EXISTS "Medidor %d - configurações"' % m)
    db.commit()
    db.close()
    backup(path)


def general(path):
    cols = [("Id", "VARCHAR(50) NOT NULL"), ("Cota mínima - demandas", NUMBER), ("Cota máxima - demandas", NUMBER),
            ("Unidade - demandas", LONG), ("Casas decimais - demandas", LONG),
            ("Cota mínima - fatores de potência", NUMBER), ("Cota máxima - fatores de potência", NUMBER),
            ("Unidade - fatores de potência", LONG), ("Casas decimais - fatores de potência", LONG)]
    db = create(path, "Configurações gerais", cols, "Id")
    for n, top in ((1, 500.0), (2, 700.0)):
        insert(db, "Configurações gerais", {"Id": "000017-%d" % n, "Cota mínima - demandas": 1.0,
                                            "Cota máxima - demandas": top, "Unidade - demandas": 2,
                                            "Casas decimais - demandas": 2, "Cota mínima - fatores de potência": 0.5,
                                            "Cota máxima - fatores de potência": 1.0,
                                            "Unidade - fatores de potência": 1, "Casas decimais - fatores de potência": 1})
    db.commit()


def dump(path, table):
    db = sqlite3.connect(path)
    cur = db.execute('SELECT * FROM "%s" ORDER BY 1' % table)
    print("|".join(d[0] for d in cur.description))
    for row in cur:
        print("|".join("" if v is None else repr(v) for v in row))


def crc(path, table):
    """Stored and independently computed check value of each settings text."""
    modbus = crcmod.predefined.mkCrcFun("modbus")
    db = sqlite3.connect(path)
    for text, stored in db.execute('SELECT "Configurações", "Sincronismo" FROM "%s" ORDER BY "Data"' % table):
        v = modbus(text.encode("cp1252"))
        print("%d %d" % (stored, 256 * (v & 0xFF) + (v >> 8)))


import crcmod.predefined  # noqa: E402

if __name__ == "__main__":
    command, rest = sys.argv[1], sys.argv[2:]
    {"registrar": registrar, "backup": backup, "older": older, "general": general, "dump": dump, "crc": crc}[command](*rest)
