"""Reads a CCEE-TXT file line by line and field by field (Windows-1252, CR LF):
medição, diário, day blocks of 26 lines, ***. Prints days, hour lines with a
value, and the sum of the values."""
import sys
from decimal import Decimal

text = open(sys.argv[1], 'rb').read().decode('cp1252')
lines = text.split('\r\n')
assert lines[-1] == '', 'the last line ends with CR LF'
lines = lines[:-1]
assert lines[0] == 'medição' and lines[1] == 'diário' and lines[-1] == '***'
days = (len(lines) - 3) // 26
assert len(lines) == 3 + 26 * days
total, valued = Decimal(0), 0
for d in range(days):
    block = lines[2 + 26 * d: 2 + 26 * (d + 1)]
    assert block[0] == '***'
    agent, asset, kind, day = block[1].split(';')
    assert int(day[:2]) == d + 1, day
    for h in range(24):
        label, value = block[2 + h].split(';')
        assert label == str(h + 1)
        if value:
            whole, frac = value.split(',')
            assert len(frac) == 3 and whole.lstrip('-').isdigit()
            total += Decimal(whole + '.' + frac)
            valued += 1
print('lines', len(lines), 'days', days, 'agent', agent, 'asset', asset, 'type', kind, 'valued', valued, 'sum', total)
