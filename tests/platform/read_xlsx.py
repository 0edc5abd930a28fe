# Prints what a workbook holds, one cell a line, then the column widths.
import sys

import openpyxl

ws = openpyxl.load_workbook(sys.argv[1]).active
print("sheet", ws.title)
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        kind = type(c.value).__name__
        print(c.coordinate, kind, repr(c.value), repr(c.number_format), c.font.name, c.font.b, c.font.sz,
              c.alignment.horizontal)
for letter, dim in sorted(ws.column_dimensions.items()):
    print("width", letter, round(dim.width, 2))
