"""Prints, file after file (each ended by a line "=="), row by row the fields of a Windows-1252 delimited file, each as the hex digits of
its UTF-8 text, joined by ",".

The first argument is the delimiter: "tab" or ";".
"""
import csv
import sys

delimiter = "\t" if sys.argv[1] == "tab" else sys.argv[1]
for name in sys.argv[2:]:
    with open(name, encoding="cp1252", newline="") as f:
        rows = list(csv.reader(f, delimiter=delimiter, quoting=csv.QUOTE_MINIMAL if delimiter == ";" else csv.QUOTE_NONE))
    for row in rows:
        print(",".join(cell.encode("utf-8").hex() for cell in row))
    print("==")
