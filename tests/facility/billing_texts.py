"""Builds, from the meter and facility databases alone, the billing text and
check value that each member of a facility should hold for a period, and
prints them beside what each member database holds.

Argument: a JSON file {"facility": path, "start": serial, "end": serial,
"members": [{"id", "name", "k", "type" (billing type), "db" (path, may be
empty)}]}. Readings are 15-minute records on the quarter hours.

Output, one line per member: index, the expected text and check value, the
number of stored rows of the end date, the stored text and check value; texts
as hex of their UTF-8 bytes.
"""
import datetime
import json
import sqlite3
import sys

example = json.load(open(sys.argv[1], encoding="utf-8"))
start, end = example["start"], example["end"]
N = round((end - start) * 96)


def number(v):
    if v == 0:
        return "0"
    return "%.15G" % v


def date(serial):
    t = datetime.datetime(1899, 12, 30) + datetime.timedelta(seconds=round(serial * 86400))
    return t.strftime("%Y.%m.%d %H:%M:%S")


def tag(name, value):
    return "<%s>%s</%s>" % (name, value, name)


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def sync(text):
    crc = crc16(text.encode("cp1252"))
    return (crc & 0xFF) * 256 + (crc >> 8)


# The period row.
con = sqlite3.connect(example["facility"])
row = con.execute(
    'SELECT "Descrição","Consumo total kWh","Tarifa","Tarifa R$/kWh","Geração","Geração R$","Parcela adicional",'
    '"Parcela adicional R$","Faturamento da área comum" FROM "Faturamentos" WHERE abs("Data" - ?) < 1e-7',
    (end,)).fetchone()
con.close()
desc, billed, tariff_text, tariff, gen_text, gen_cost, add_text, add_cost, common = row
desc, tariff_text, gen_text, add_text = (x or "" for x in (desc, tariff_text, gen_text, add_text))

# Each meter's quarter-hour consumption and its end readings.
members = []
for m in example["members"]:
    rec = {"intervals": [0.0] * N, "first": 0.0, "last": 0.0, "firstDate": 0.0, "lastDate": 0.0}
    if m["db"]:
        c = sqlite3.connect(m["db"])
        rows = c.execute('SELECT "Data","Tot Ep+" FROM "Medições" WHERE "Data" > ? AND "Data" < ? ORDER BY "Data"',
                         (start - 1 / 192, end + 1 / 192)).fetchall()
        c.close()
        if rows:
            rec["firstDate"], rec["first"] = rows[0]
            rec["lastDate"], rec["last"] = rows[-1]
            for (t0, r0), (t1, r1) in zip(rows, rows[1:]):
                rec["intervals"][round((t1 - start) * 96) - 1] = r1 - r0
    members.append(rec)

# The bill, step by step as the calculation of the period does it.
M = len(members)
types = [m["type"] for m in example["members"]]
D = [sum(members[i]["intervals"][k] for i in range(M) if types[i] == 0) for k in range(N)]
G = [sum(members[i]["intervals"][k] for i in range(M) if types[i] == 1) for k in range(N)]
dist = [0.0] * M
gen = [0.0] * M
for i in range(M):
    for k in range(N):
        c = members[i]["intervals"][k]
        if types[i] == 0:
            dist[i] += c
        elif types[i] == 1:
            gen[i] += c
        elif types[i] in (2, 3):
            if G[k] != 0 and D[k] + G[k] > 0:
                dist[i] += c * D[k] / (D[k] + G[k])
                gen[i] += c * G[k] / (D[k] + G[k])
            else:
                dist[i] += c
generation = sum(gen[i] for i in range(M) if types[i] == 1)
units_d = sum(dist[i] for i in range(M) if types[i] == 2)
units_g = sum(gen[i] for i in range(M) if types[i] == 2)
# Kinds total, distributor, generation; scopes installation, units, common area.
C = [[0.0] * 3 for _ in range(3)]
C[1][0] = billed
C[2][0] = generation / 1000
C[0][0] = C[1][0] + C[2][0]
C[1][1] = units_d / 1000
C[2][1] = units_g / 1000
C[0][1] = C[1][1] + C[2][1]
C[1][2] = C[1][0] - C[1][1]
C[2][2] = (generation - units_g) / 1000
C[0][2] = C[1][2] + C[2][2]
gen_rate = gen_cost / C[2][0] if C[2][0] != 0 else 0.0
add_rate = add_cost / C[0][0] if C[0][0] != 0 else 0.0

fractions = 0.0
texts = []
for i, m in enumerate(example["members"]):
    mc = [[0.0] * 3 for _ in range(3)]  # kinds; scopes total, unit, common area
    mc[1][1] = dist[i] / 1000
    mc[2][1] = gen[i] / 1000
    mc[0][1] = mc[1][1] + mc[2][1]
    if common:
        mc[1][2] = C[1][2] * m["k"]
        mc[2][2] = C[2][2] * m["k"]
        mc[0][2] = mc[1][2] + mc[2][2]
        fractions += m["k"]
    mc[1][0] = mc[1][1] + mc[1][2]
    mc[2][0] = mc[2][1] + mc[2][2]
    mc[0][0] = mc[1][0] + mc[2][0]
    mv = [[0.0] * 3 for _ in range(3)]
    for s in range(3):
        mv[1][s] = mc[1][s] * tariff
        mv[2][s] = mc[2][s] * gen_rate
        mv[0][s] = mv[1][s] + mv[2][s]
    mv[0][0] += add_rate * mc[0][0]
    r = members[i]
    block = tag("Identificação", m["name"]) + tag("Leitura atual", number(r["last"] / 1000)) + \
        tag("Data atual", date(r["lastDate"])) + tag("Leitura anterior", number(r["first"] / 1000)) + \
        tag("Data anterior", date(r["firstDate"])) + tag("Fração ideal unidade", number(m["k"]))
    for word, grid in (("Consumo", mc), ("Valor", mv)):
        for scope, part in ((0, ""), (1, " unidade - "), (2, " área comum - ")):
            for kind, name in ((0, "total"), (1, "distribuidora"), (2, "geração")):
                label = word + (" " + name if scope == 0 else part + name)
                block += tag(label, number(grid[kind][scope]))
    texts.append(tag("Faturamento", block))

parameters = tag("Descrição", desc) + tag("Consumo total instalação", number(C[0][0])) + \
    tag("Consumo total unidades", number(C[0][1])) + tag("Consumo total área comum", number(C[0][2])) + \
    tag("Tarifa", tariff_text) + tag("Tarifa R$/kWh", number(tariff)) + tag("Geração", gen_text) + \
    tag("Geração R$", number(gen_cost)) + tag("Parcela adicional", add_text) + \
    tag("Parcela adicional R$", number(add_cost)) + \
    tag("Faturamento da área comum", "True" if common else "False") + tag("Fração ideal total", number(fractions))
head = tag("Início", date(start)) + tag("Término", date(end)) + tag("Parâmetros", parameters)

for i, m in enumerate(example["members"]):
    expected = head + texts[i]
    stored = []
    if m["db"]:
        c = sqlite3.connect(m["db"])
        stored = c.execute('SELECT "Faturamento","Sincronismo" FROM "Faturamentos" WHERE abs("Data" - ?) < 1e-7',
                           (end,)).fetchall()
        c.close()
    text, check = stored[0] if stored else ("", -1)
    print(i, expected.encode("utf-8").hex(), sync(expected), len(stored), text.encode("utf-8").hex(), check)
