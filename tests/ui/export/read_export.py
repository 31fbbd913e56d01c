#!/usr/bin/env python3
"""Reads an exported file back with readers that share no code with the viewer, and prints
what a spreadsheet would see as JSON: openpyxl for a workbook, Python's csv module for CSV."""
import csv
import json
import sys


def read_workbook(path):
    import openpyxl
    from openpyxl.utils.escape import unescape
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = []
    for row in sheet.iter_rows():
        cells = []
        for cell in row:
            colour = cell.font.color.rgb if cell.font and cell.font.color is not None else None
            value = cell.value
            # A text's "_xHHHH_" is the character HHHH to Excel and LibreOffice; openpyxl 3.0
            # leaves it as it stands in the file.
            if isinstance(value, str):
                value = unescape(value)
            cells.append({
                "value": value,
                "number": isinstance(cell.value, (int, float)),
                "format": cell.number_format,
                "colour": colour if isinstance(colour, str) else None,
                "bold": bool(cell.font and cell.font.b),
            })
        rows.append(cells)
    return {
        "sheets": book.sheetnames,
        "frozen": sheet.freeze_panes,
        "filter": sheet.auto_filter.ref,
        "widths": {key: dim.width for key, dim in sheet.column_dimensions.items()},
        "rows": rows,
    }


def read_csv(path):
    with open(path, "rb") as raw:
        data = raw.read()
    text = data.decode("utf-8-sig")
    rows = list(csv.reader(text.splitlines(keepends=True), delimiter=";", quotechar='"', strict=True))
    return {
        "bom": data.startswith(b"\xef\xbb\xbf"),
        "crlf": data.count(b"\r\n") == data.count(b"\n") and data.count(b"\n") > 0,
        "rows": rows,
    }


def main():
    path = sys.argv[1]
    result = read_workbook(path) if path.endswith(".xlsx") else read_csv(path)
    json.dump(result, sys.stdout, ensure_ascii=False)


main()
