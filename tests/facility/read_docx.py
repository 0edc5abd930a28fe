"""Prints a document's page (width and height in twips), its margins (top,
right, bottom, left in twips), its table count, then row by row the cells of
its first table, each as hex of its UTF-8 text, joined by ","."""
import sys

import docx

document = docx.Document(sys.argv[1])
section = document.sections[0]
print("page", section.page_width.twips, section.page_height.twips, int(section.orientation))
print("margins", section.top_margin.twips, section.right_margin.twips, section.bottom_margin.twips,
      section.left_margin.twips)
print("tables", len(document.tables))
for row in document.tables[0].rows:
    print(",".join(cell.text.encode("utf-8").hex() for cell in row.cells))
