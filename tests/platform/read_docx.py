# Prints a document's texts, table cells and page set-up.
import sys

import docx

d = docx.Document(sys.argv[1])
for p in d.paragraphs:
    if p.text:
        print("paragraph", repr(p.text))
for t in d.tables:
    for r, row in enumerate(t.rows):
        print("row", r, [c.text for c in row.cells])
    font = t.rows[1].cells[0].paragraphs[0].runs[0].font
    print("font", font.name, font.size.pt, font.bold)
s = d.sections[0]
print("page", round(s.page_width.mm), round(s.page_height.mm))
print("margins", round(s.left_margin.mm), round(s.right_margin.mm), round(s.top_margin.mm),
      round(s.bottom_margin.mm))
