"""Reads an interval table workbook with openpyxl: header, the empty second
row, the data rows, and which value cells are red."""
import sys
import openpyxl

ws = openpyxl.load_workbook(sys.argv[1]).active
rows = list(ws.iter_rows(values_only=True))
print('header', '|'.join('' if v is None else str(v) for v in rows[0]))
print('second', all(v is None for v in rows[1]))
print('rows', len(rows) - 2)
for r in range(3, ws.max_row + 1):
    red = [c.column_letter for c in ws[r] if c.font and c.font.color is not None and c.font.color.rgb in ('FFFF0000', '00FF0000')]
    vals = [c.value for c in ws[r]]
    print(r, vals[1] if vals else None, vals[2:5], ''.join(red[:1]) + (':' + red[-1] if red else ''))
