"""Reads an interval-table export workbook with openpyxl: sheet name, header,
the empty second row, then per row its stamp, values, number format and the
first and last red cells."""
import sys
import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
rows = list(ws.iter_rows(values_only=True))
print('sheet', ws.title)
print('bold', all(c.font.bold for c in ws[1] if c.value is not None))
print('header', '|'.join('' if v is None else str(v) for v in rows[0]))
print('second', all(v is None for v in rows[1]) if len(rows) > 1 else None)
print('rows', max(len(rows) - 2, 0))
for r in range(3, ws.max_row + 1):
    cells = ws[r]
    red = [c.column_letter for c in cells
           if c.font and c.font.color is not None and c.font.color.rgb in ('FFFF0000', '00FF0000')]
    print(r, cells[0].value, [c.value for c in cells[1:]], cells[-1].number_format,
          (red[0] + ':' + red[-1]) if red else '-')
