#!/usr/bin/env python3
"""Writes SURVEY.DBF, the demo's survey table, byte for byte the same every time.

Fields by position: 1 the user's name, 2 the date the survey was filled out,
then the answers (%1 .. %4 in the mask).
"""
import struct
import sys

FIELDS = [  # name, type, width, decimals
    ("NAME", "C", 25, 0),
    ("DATE", "D", 8, 0),
    ("SUBBOARD", "C", 12, 0),
    ("RATING", "N", 2, 0),
    ("RECOMMEND", "L", 1, 0),
    ("COMMENT", "C", 40, 0),
]

# (deleted, values); the demo runs on 15 March 2026 with 7 days.
RECORDS = [
    (False, ["TOMAS BRANDT", "20260220", "General", "8", "T", "More file areas, please."]),
    (False, ["ILSE VOGT", "20260310", "Surveys", "10", "T", "Best board in town."]),
    (False, ["PAVEL KRUG", "        ", "General", "3", "F", "Date left blank by the door."]),
    (True, ["NELE SAND", "20260314", "Surveys", "7", "T", "Marked deleted, mailed anyway."]),
    (False, ["OSKAR WEIL", "20260301", "General", "5", "F", "Two weeks back: not in the window."]),
    (False, ["TOMAS BRANDT", "20260316", "Surveys", "9", "T", "Filled out again, a day ahead."]),
]


def field_bytes(value, ftype, width):
    if ftype == "N":
        text = value.rjust(width)
    else:
        text = value.ljust(width)
    data = text.encode("cp437")
    assert len(data) == width, (value, width)
    return data


def build():
    header_length = 32 * (len(FIELDS) + 1) + 1
    record_length = 1 + sum(f[2] for f in FIELDS)
    out = bytearray()
    # Last update 15 March 2026: year - 1900, month, day.
    out += struct.pack("<BBBBIHH20x", 0x03, 126, 3, 15, len(RECORDS), header_length, record_length)
    for name, ftype, width, decimals in FIELDS:
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), ftype.encode("ascii"), width, decimals)
    out += b"\x0d"
    assert len(out) == header_length
    for deleted, values in RECORDS:
        out += b"*" if deleted else b" "
        for (name, ftype, width, _), value in zip(FIELDS, values):
            out += field_bytes(value, ftype, width)
    out += b"\x1a"
    return bytes(out)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "SURVEY.DBF"
    with open(target, "wb") as f:
        f.write(build())
