#!/usr/bin/python3
"""Writes a hotel system export as an independent dBASE writer would, then
reads it back with another reader and prints its active records as JSON.

Usage: fidelio_export.py OUT.dbf PLAN.json
PLAN: {"fields": "RAT_DATARA D; RAT_TXOSCD N(6,2); ...",
       "rows": [["2021-03-01", 50.5, ...], ...],   (dates as ISO text, null blank)
       "deleted": [row indexes to mark deleted]}
"""
import datetime
import json
import sys
import warnings

warnings.simplefilter("ignore", SyntaxWarning)
import dbf  # noqa: E402
import dbfread  # noqa: E402


def main():
    out, plan_path = sys.argv[1], sys.argv[2]
    with open(plan_path, encoding="utf-8") as f:
        plan = json.load(f)
    table = dbf.Table(out, plan["fields"], dbf_type="db3", codepage="cp1252")
    kinds = [table.field_info(name).field_type for name in table.field_names]
    table.open(mode=dbf.READ_WRITE)
    for row in plan["rows"]:
        values = []
        for kind, value in zip(kinds, row):
            if value is not None and kind == dbf.FieldType.DATE:
                value = datetime.date.fromisoformat(value)
            values.append(value)
        table.append(tuple(values))
    for index in plan.get("deleted", []):
        dbf.delete(table[index])
    table.close()
    active = []
    for record in dbfread.DBF(out, load=True):
        active.append({k: (v.isoformat() if isinstance(v, datetime.date) else v) for k, v in record.items()})
    json.dump(active, sys.stdout)


if __name__ == "__main__":
    main()
