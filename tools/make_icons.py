#!/usr/bin/env python3
"""Draws the compiled-in raster icons: the application icon, the chevrons of combo, number and
date boxes, and the tick of a checked box.

Plain Python without extra modules, so it reruns anywhere:  python3 tools/make_icons.py
Shapes are filled with the even-odd rule and 4 x 4 supersampling per pixel.
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
SAMPLES = 4


def png(path, width, height, pixels):
    """Writes RGBA rows (lists of (r, g, b, a)) as an 8-bit PNG."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


def coverage(width, height, figures):
    """Fraction of each pixel inside the figures (closed polygons, even-odd rule)."""
    cover = [[0.0] * width for _ in range(height)]
    step = 1.0 / SAMPLES
    edges = []
    for figure in figures:
        for i, (x0, y0) in enumerate(figure):
            x1, y1 = figure[(i + 1) % len(figure)]
            if y0 != y1:
                edges.append((x0, y0, x1, y1))
    for py in range(height):
        for sy in range(SAMPLES):
            y = py + (sy + 0.5) * step
            xs = []
            for x0, y0, x1, y1 in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for px in range(max(0, int(a)), min(width, int(b) + 1)):
                    for sx in range(SAMPLES):
                        x = px + (sx + 0.5) * step
                        if a <= x < b:
                            cover[py][px] += 1.0 / (SAMPLES * SAMPLES)
    return cover


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def rounded_square(size, radius, segments=12):
    import math
    points = []
    corners = [(size - radius, radius, -90), (size - radius, size - radius, 0),
               (radius, size - radius, 90), (radius, radius, 180)]
    for cx, cy, start in corners:
        for k in range(segments + 1):
            angle = math.radians(start + 90.0 * k / segments)
            points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return points


def transform(figure, scale, dx, dy):
    return [(x * scale + dx, y * scale + dy) for x, y in figure]


def composite(layers, width, height):
    """Paints (coverage, colour) layers over a transparent canvas, source-over."""
    out = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for cover, colour in layers:
        r, g, b = colour
        for y in range(height):
            row = out[y]
            for x in range(width):
                a = cover[y][x]
                if a <= 0:
                    continue
                a = min(1.0, a)
                dr, dg, db, da = row[x]
                da /= 255.0
                oa = a + da * (1 - a)
                blend = lambda s, d: int(round((s * a + d * da * (1 - a)) / oa)) if oa else 0
                row[x] = (blend(r, dr), blend(g, dg), blend(b, db), int(round(oa * 255)))
    return out


def application_icon():
    size = 256
    # The brand mark: a letter A with its counter and a separate foot stroke.
    letter = [(6, 104), (41, 12), (59, 12), (86, 82), (64, 82), (60, 73), (38, 73), (26, 104)]
    counter = [(44, 56), (56, 56), (50, 37)]
    foot = [(68, 92), (90, 92), (96, 108), (74, 108)]
    scale = 1.72
    dx = (size - (96 - 6) * scale) / 2 - 6 * scale
    dy = (size - (108 - 12) * scale) / 2 - 12 * scale
    tile = coverage(size, size, [rounded_square(size, 48)])
    mark = coverage(size, size, [transform(f, scale, dx, dy) for f in (letter, counter)])
    accent = coverage(size, size, [transform(foot, scale, dx, dy)])
    layers = [(tile, hex_colour("#1a1b18")), (mark, hex_colour("#f8f8f5")), (accent, hex_colour("#3377ee"))]
    png(os.path.join(ROOT, "tovra.png"), size, size, composite(layers, size, size))


def chevron(name, colour, up=False):
    # Drawn at twice the 12 x 7 size at which the style sheet shows it; an up chevron is the
    # down one mirrored top to bottom.
    width, height = 24, 14
    stroke = [(1.0, 3.2), (3.2, 1.0), (12.0, 9.8), (20.8, 1.0), (23.0, 3.2), (12.0, 14.0)]
    if up:
        stroke = [(x, height - y) for x, y in stroke]
    png(os.path.join(ROOT, name), width, height,
        composite([(coverage(width, height, [stroke]), hex_colour(colour))], width, height))


def segment(x0, y0, x1, y1, width):
    """A straight stroke as a closed polygon, lengthened by half its width at both ends."""
    import math
    length = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / length, (y1 - y0) / length
    nx, ny = -uy * width / 2, ux * width / 2
    ax, ay = x0 - ux * width / 2, y0 - uy * width / 2
    bx, by = x1 + ux * width / 2, y1 + uy * width / 2
    return [(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)]


def check(name, colour):
    # The tick of a checked box, drawn at twice the 14 x 14 size at which the style sheet shows
    # it; each stroke is its own layer, so where they meet is not cut out by the even-odd rule.
    size = 28
    strokes = [segment(6.5, 14.5, 11.5, 19.5, 3.2), segment(11.5, 19.5, 21.5, 8.5, 3.2)]
    png(os.path.join(ROOT, name), size, size,
        composite([(coverage(size, size, [stroke]), hex_colour(colour)) for stroke in strokes], size, size))


if __name__ == "__main__":
    os.makedirs(ROOT, exist_ok=True)
    application_icon()
    chevron("chevron-light.png", "#64675e")  # muted text of the light theme
    chevron("chevron-dark.png", "#b1b3a9")   # muted text of the dark theme
    chevron("chevron-up-light.png", "#64675e", up=True)
    chevron("chevron-up-dark.png", "#b1b3a9", up=True)
    check("check-light.png", "#1a1b18")  # text of the light theme
    check("check-dark.png", "#f0f0e9")   # text of the dark theme
