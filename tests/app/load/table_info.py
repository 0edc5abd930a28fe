"""Prints the layout of a SQLite file as the engine keeps it: for each table
in name order its PRAGMA table_info rows (position, name, type, not null,
default, key position) and its indexes with their columns; the program's own
field-definition rows when the file keeps them."""
import sqlite3
import sys

con = sqlite3.connect(sys.argv[1])
for (name,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"):
    print("table", name)
    for row in con.execute('PRAGMA table_info("%s")' % name.replace('"', '""')):
        print("  column", row)
    for index in con.execute('PRAGMA index_list("%s")' % name.replace('"', '""')):
        columns = [c[2] for c in con.execute('PRAGMA index_info("%s")' % index[1].replace('"', '""'))]
        print("  index", index[2], index[3], columns)
con.close()
