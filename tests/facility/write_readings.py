"""Writes totaliser records into a meter database's "Medições": the database
path, then a JSON list of [day serial, reading] pairs."""
import json
import sqlite3
import sys

con = sqlite3.connect(sys.argv[1])
con.executemany('INSERT INTO "Medições" ("Data", "Tot Ep+") VALUES (?, ?)', json.loads(sys.argv[2]))
con.commit()
con.close()
