"""Prints, file after file (each ended by a line "=="), row by row the cells of the table, each as the hex digits of its UTF-8 text, joined by ","."""
import sys
from html.parser import HTMLParser


class Table(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""

    def handle_startendtag(self, tag, attrs):
        if tag == "td":
            self.rows[-1].append("")

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


for name in sys.argv[1:]:
    with open(name, encoding="utf-8") as f:
        text = f.read()
    parser = Table()
    parser.feed(text[text.index("<html>"):])
    parser.close()
    for row in parser.rows:
        print(",".join(cell.encode("utf-8").hex() for cell in row))
    print("==")
