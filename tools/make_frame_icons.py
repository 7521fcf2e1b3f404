#!/usr/bin/env python3
"""Writes assets/frame-icons.json: the catalogue entries of the window frame's icons, copied
from assets/chart-icons.json, so that the window does not read the whole catalogue before its
first frame.

    python3 tools/make_frame_icons.py             # the names already in the file, refreshed
    python3 tools/make_frame_icons.py NAME ...    # those and these names

app.FrameGlyphsTest names any icon of the frame the file lacks.
"""
import json
import os
import sys

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
CATALOGUE = os.path.join(ASSETS, "chart-icons.json")
OUT = os.path.join(ASSETS, "frame-icons.json")


def main():
    with open(CATALOGUE, encoding="utf-8") as f:
        catalogue = json.load(f)
    names = sys.argv[1:]
    if os.path.exists(OUT):
        with open(OUT, encoding="utf-8") as f:
            names += list(json.load(f))
    missing = [name for name in names if name not in catalogue]
    if missing:
        sys.exit("not in the catalogue: " + " ".join(missing))
    subset = {name: catalogue[name] for name in sorted(set(names))}
    with open(OUT, "w", encoding="utf-8") as f:
        json.dump(subset, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
