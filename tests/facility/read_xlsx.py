"""Prints the sheets of a workbook ("sheets" and their count first), then one
line per cell that holds a value: row, column, kind (n number, d date-time,
s text), the value, the number format, bold (0/1), the font colour and size;
texts as hex of their UTF-8 bytes."""
import datetime
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
print("sheets", len(book.worksheets))
for row in book.worksheets[0].iter_rows():
    for cell in row:
        v = cell.value
        if v is None:
            continue
        if isinstance(v, datetime.datetime):
            kind, text = "d", v.strftime("%Y-%m-%d %H:%M:%S")
        elif isinstance(v, (int, float)):
            kind, text = "n", repr(float(v))
        else:
            kind, text = "s", str(v)
        color = cell.font.color.rgb if cell.font.color is not None and cell.font.color.rgb else "-"
        print(cell.row, cell.column, kind, text.encode("utf-8").hex(), cell.number_format.encode("utf-8").hex(),
              1 if cell.font.b else 0, color, cell.font.sz, cell.font.name)
