#!/usr/bin/env python3
"""Builds assets/chart-icons.json, the chart's built-in line-icon catalogue.

Source: the npm package lucide-static (ISC licence). The package is installed into a
temporary folder for the run only; nothing of it is kept but the generated catalogue.

    python3 tools/make_chart_icons.py                 # installs the package with npm
    python3 tools/make_chart_icons.py PATH/icon-nodes.json

Each entry is "data:image/svg+xml;charset=utf-8," and the percent-encoded text of one SVG
document: root width/height 96, viewBox 0 0 24 24, no fill, stroke currentColor of width 2
with round caps and joins, and only shape elements, so every entry passes the chart's SVG
sanitiser unchanged in meaning.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse
from xml.sax.saxutils import quoteattr

PACKAGE = "lucide-static@1.87.0"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "chart-icons.json")
NAME = re.compile(r"[a-z0-9-]{1,38}")
SHAPES = {"path", "circle", "rect", "line", "ellipse", "polyline", "polygon"}
ATTRIBUTES = {"d", "cx", "cy", "r", "rx", "ry", "x", "y", "x1", "x2", "y1", "y2", "points", "width", "height",
              "fill", "stroke", "stroke-width", "transform", "opacity"}
ROOT = ('<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 24 24" fill="none" '
        'stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">')


def document(nodes):
    parts = [ROOT]
    for tag, attributes in nodes:
        if tag not in SHAPES:
            return None
        if any(key not in ATTRIBUTES for key in attributes):
            return None
        text = "".join(f" {key}={quoteattr(str(value))}" for key, value in attributes.items())
        parts.append(f"<{tag}{text}/>")
    parts.append("</svg>")
    return "".join(parts)


def catalogue(nodes_path):
    with open(nodes_path, encoding="utf-8") as source:
        icons = json.load(source)
    result = {}
    for name, nodes in icons.items():
        if not NAME.fullmatch(name):
            continue
        svg = document(nodes)
        if svg is None:
            continue
        result[name] = "data:image/svg+xml;charset=utf-8," + urllib.parse.quote(svg, safe="")
    return result


def main():
    if len(sys.argv) > 1:
        icons = catalogue(sys.argv[1])
    else:
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["npm", "install", "--silent", "--no-save", "--prefix", folder, PACKAGE], check=True)
            icons = catalogue(os.path.join(folder, "node_modules", "lucide-static", "icon-nodes.json"))
    with open(OUT, "w", encoding="utf-8") as out:
        json.dump(icons, out, sort_keys=True, separators=(",", ":"))
        out.write("\n")
    print(f"{len(icons)} icons written to {os.path.normpath(OUT)}")


if __name__ == "__main__":
    main()
