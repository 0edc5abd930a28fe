"""Reads the CCEE files of an Itron Q1000 folder pair and recomputes every
value from the unit database's rows, on its own: the XML with xml.etree,
the TXT line by line. Prints one line per file checked and 'mismatch ...'
for every difference.

args: database xml-folder txt-folder xml-composition txt-composition
      propagate(0/1) agent asset type
"""
import datetime
import os
import sqlite3
import sys
import xml.etree.ElementTree as ET
from decimal import Decimal, ROUND_HALF_UP

db, xml_dir, txt_dir, xml_comp, txt_comp, propagate, agent, asset, kind = sys.argv[1:10]
propagate = propagate == '1'
agent, asset, kind = agent or 'Agente', asset or 'Ativo', kind or 'Identificação'

con = sqlite3.connect(db)
EPOCH = datetime.datetime(1899, 12, 30)


def stamp(serial):
    return EPOCH + datetime.timedelta(seconds=round(serial * 86400))


row = con.execute('SELECT "K", "Kv", "Ki" FROM "Configurações gerais" LIMIT 1').fetchone()
factor = (row[0] * row[1] * row[2] * 0.01) if row else 0.0
names = ['Wh +', 'Wh -', 'varh +', 'varh -', 'SLC Wh +', 'SLC Wh -', 'SLC varh +', 'SLC varh -']
cols = ', '.join('"%s"' % n for n in names)
records = [(stamp(r[0]), dict(zip(names, r[1:])))
           for r in con.execute('SELECT "Data", %s FROM "Medições" ORDER BY "Data"' % cols)]
bad = 0


def mismatch(*what):
    global bad
    bad += 1
    print('mismatch', *what)


def away(v):
    text = str(Decimal('%.15g' % v).quantize(Decimal('0.001'), ROUND_HALF_UP))
    return '0.000' if text == '-0.000' else text  # a zero has no sign


class Carry:
    def __init__(self):
        self.residual = 0.0

    def text(self, v):
        if not propagate:
            return away(v)
        self.residual += v
        r = round(float('%.14e' % (self.residual * 1000.0))) / 1000.0
        self.residual -= r
        return away(r)


XML = {'1': ('Wh -', 'Wh +', 'varh -', 'varh +'),
       '2': ('SLC Wh +', 'SLC Wh -', 'SLC varh +', 'SLC varh -'),
       '3': ('SLC Wh -', 'SLC Wh +', 'SLC varh -', 'SLC varh +')}
xml_fields = XML.get(xml_comp, ('Wh +', 'Wh -', 'varh +', 'varh -'))
tags = ('e_atv_in', 'e_atv_out', 'e_rtv_in', 'e_rtv_out')
for name in sorted(os.listdir(xml_dir)):
    end = datetime.datetime.strptime(name[-18:-4], '%Y%m%d%H%M%S')
    day = end - datetime.timedelta(days=1)
    root = ET.parse(os.path.join(xml_dir, name)).getroot()
    serial, mae = root.find('medidor/nmro_serie').text, root.find('medidor/nmro_mae').text
    want = [r for r in records if day + datetime.timedelta(minutes=5) <= r[0] <= end]
    got = root.findall('energia/leitura_energ')
    if len(got) != len(want):
        mismatch(name, 'readings', len(got), len(want))
        continue
    carries = [Carry() for _ in tags]
    for g, (t, values) in zip(got, want):
        if g.get('data') != t.strftime('%Y-%m-%d') or g.get('hora') != t.strftime('%H:%M:%S'):
            mismatch(name, 'stamp', g.get('data'), g.get('hora'), t)
        for e, tag in enumerate(tags):
            expected = carries[e].text(factor * values[xml_fields[e]] / 1000.0)
            if g.find(tag).text != expected:
                mismatch(name, t, tag, g.find(tag).text, expected)
    print('xml', name, len(got), serial, mae)

TXT = {'1': ('Wh -', None), '2': ('Wh +', 'Wh -'), '3': ('Wh -', 'Wh +'), '4': ('SLC Wh +', None),
       '5': ('SLC Wh -', None), '6': ('SLC Wh +', 'SLC Wh -'), '7': ('SLC Wh -', 'SLC Wh +')}
added, subtracted = TXT.get(txt_comp, ('Wh +', None))
for name in sorted(os.listdir(txt_dir)):
    year, month = int(name[-12:-8]), int(name[-7:-5])
    with open(os.path.join(txt_dir, name), 'rb') as f:
        raw = f.read()
    if b'\n' in raw.replace(b'\r\n', b''):
        mismatch(name, 'bare line feed')
    lines = raw.decode('cp1252').split('\r\n')
    if lines[:2] != ['medição', 'diário'] or lines[-2:] != ['***', '']:
        mismatch(name, 'frame', lines[:2], lines[-2:])
    first = datetime.datetime(year, month, 1)
    days = ((first.replace(day=28) + datetime.timedelta(days=4)).replace(day=1) - first).days
    sums = [None] * (days * 24)
    for t, values in records:
        start = t - datetime.timedelta(minutes=5)
        if t < first + datetime.timedelta(minutes=5):
            continue
        slot = int((start - first).total_seconds() // 3600)
        if slot >= days * 24:
            break
        v = values[added] - (values[subtracted] if subtracted else 0)
        sums[slot] = (sums[slot] or 0.0) + v
    carry = Carry()
    at = 2
    hours = 0
    for d in range(days):
        date = first + datetime.timedelta(days=d)
        if lines[at] != '***' or lines[at + 1] != '%s;%s;%s;%s' % (agent, asset, kind, date.strftime('%d/%m/%Y')):
            mismatch(name, 'day head', lines[at:at + 2])
        at += 2
        for h in range(24):
            s = sums[d * 24 + h]
            text = '' if s is None else carry.text(factor * s / 1000000.0).replace('.', ',')
            if lines[at] != '%d;%s' % (h + 1, text):
                mismatch(name, date, h + 1, lines[at], text)
            at += 1
            hours += 1
    print('txt', name, hours)
print('bad', bad)
