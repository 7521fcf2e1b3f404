#!/usr/bin/env python3
"""Draws the companion's sprite sheets: a small round research owl in 18 animations.

Each sheet is 1280 x 1152 RGBA, 10 x 6 cells of 128 x 192 holding 60 frames row by row; only the
79 x 110 window at (27, 0) of a cell is drawn, the rest stays transparent. Plain Python without
extra modules; the output is the same bytes on every run:  python3 tools/make_companion.py
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "companion")
SHEET_W, SHEET_H = 1280, 1152
CELL_W, CELL_H = 128, 192
WIN_X, WIN_W, WIN_H = 27, 79, 110
FRAMES = 60

INK = (39, 41, 46)
BODY = (63, 81, 110)
BELLY = (226, 220, 204)
FACE = (245, 241, 230)
EYE = (24, 24, 28)
BEAK = (232, 163, 61)
ACCENT = (90, 170, 220)
ALERT = (214, 72, 72)
BLUSH = (236, 150, 150)
WHITE = (255, 255, 255)

NAMES = ["idle", "thinking", "working", "listening", "nod", "error", "headPat", "poke", "dragging",
         "dragRelease", "blink", "headTilt", "slySmile", "wave", "sleep", "wake", "tap", "walk"]


def png(path, width, height, data):
    raw = bytearray()
    stride = width * 4
    for y in range(height):
        raw.append(0)
        raw += data[y * stride:(y + 1) * stride]

    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


class Frame:
    """One 79 x 110 window: straight-alpha RGBA floats composited with "over"."""

    def __init__(self):
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(WIN_W * WIN_H)]

    def blend(self, x, y, colour, alpha):
        if alpha <= 0 or not (0 <= x < WIN_W and 0 <= y < WIN_H):
            return
        p = self.px[y * WIN_W + x]
        out_a = alpha + p[3] * (1 - alpha)
        for i in range(3):
            p[i] = (colour[i] * alpha + p[i] * p[3] * (1 - alpha)) / out_a
        p[3] = out_a

    def ellipse(self, cx, cy, rx, ry, colour, angle=0.0):
        """Filled ellipse with a soft one-pixel edge, optionally turned by `angle` radians."""
        reach = max(rx, ry) + 1
        c, s = math.cos(angle), math.sin(angle)
        for y in range(int(cy - reach), int(cy + reach) + 1):
            for x in range(int(cx - reach), int(cx + reach) + 1):
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                u, v = dx * c + dy * s, -dx * s + dy * c
                d = math.sqrt((u / rx) ** 2 + (v / ry) ** 2)
                alpha = min(1.0, max(0.0, (1 - d) * min(rx, ry) + 0.5))
                self.blend(x, y, colour, alpha)

    def line(self, x0, y0, x1, y1, width, colour):
        steps = max(2, int(math.hypot(x1 - x0, y1 - y0) * 2))
        for i in range(steps + 1):
            t = i / steps
            self.ellipse(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, width / 2, colour)


def owl(f, t, name):
    """Draws the owl for animation `name` at phase t in [0, 1)."""
    wave = math.sin(2 * math.pi * t)
    bob = 1.5 * wave
    squash = 1.0
    tilt = 0.0
    lift = 0.0
    eyes = "open"
    look = (0.0, 0.0)
    body = BODY
    if name == "thinking":
        look = (1.5, -2.0)
    elif name == "working":
        bob = 2.5 * math.sin(4 * math.pi * t)
    elif name == "listening":
        tilt = 0.12
    elif name == "nod":
        bob = 5 * max(0.0, math.sin(4 * math.pi * t))
    elif name == "error":
        body = ALERT
        eyes = "cross"
        bob = 1.5 * math.sin(8 * math.pi * t)
    elif name == "headPat":
        eyes = "happy"
        squash = 1 - 0.08 * max(0.0, math.sin(2 * math.pi * t))
    elif name == "poke":
        lift = 8 * max(0.0, math.sin(2 * math.pi * t))
        eyes = "wide"
    elif name == "dragging":
        squash = 1.1
        bob = 0
        eyes = "wide"
        tilt = 0.15 * wave
    elif name == "dragRelease":
        lift = 6 * abs(math.sin(3 * math.pi * t)) * (1 - t)
        squash = 1 - 0.06 * (1 - t)
    elif name == "blink":
        eyes = "closed" if 0.4 < t < 0.55 else "open"
    elif name == "headTilt":
        tilt = 0.22 * math.sin(math.pi * t)
    elif name == "slySmile":
        eyes = "sly"
        look = (2.0, 0.0)
    elif name in ("sleep",):
        eyes = "closed"
        bob = 1.0 * wave
    elif name == "wake":
        eyes = "closed" if t < 0.5 else "wide"
    elif name == "walk":
        bob = 2 * abs(math.sin(2 * math.pi * t))
        tilt = 0.08 * wave

    base = 104 - lift
    cx = 39.5
    body_ry = 30 * squash
    body_cy = base - body_ry + bob * 0.3
    head_cy = body_cy - body_ry + 4 + bob
    # Feet, body, belly, wings.
    for side in (-1, 1):
        f.ellipse(cx + side * 9, base, 5, 2.5, BEAK)
    f.ellipse(cx, body_cy, 24, body_ry, body)
    f.ellipse(cx, body_cy + 5, 15, body_ry * 0.7, BELLY)
    wing = 0.0
    if name == "wave":
        wing = 0.9 + 0.5 * math.sin(4 * math.pi * t)
    elif name == "tap":
        wing = 0.4 * max(0.0, math.sin(6 * math.pi * t))
    f.ellipse(cx - 22, body_cy + 2, 6, 15, INK, angle=0.25)
    f.ellipse(cx + 22 + 6 * math.sin(wing), body_cy + 2 - 12 * math.sin(wing), 6, 15, INK, angle=-0.25 - wing)
    # Head with ear tufts, face disc, eyes and beak.
    hx = cx + 18 * math.sin(tilt)
    f.ellipse(hx - 15, head_cy - 20, 5, 9, body, angle=-0.5 + tilt)
    f.ellipse(hx + 15, head_cy - 20, 5, 9, body, angle=0.5 + tilt)
    f.ellipse(hx, head_cy, 25, 21, body, angle=tilt)
    for side in (-1, 1):
        ex, ey = hx + side * 10, head_cy + 1
        f.ellipse(ex, ey, 9, 9, FACE)
        if eyes == "open" or eyes == "wide":
            r = 4.2 if eyes == "wide" else 3.6
            f.ellipse(ex + look[0], ey + look[1], r, r, EYE)
            f.ellipse(ex + look[0] - 1.2, ey + look[1] - 1.4, 1.1, 1.1, WHITE)
        elif eyes == "closed":
            f.line(ex - 4, ey + 1, ex + 4, ey + 1, 1.8, EYE)
        elif eyes == "happy":
            f.line(ex - 4, ey + 2, ex, ey - 2, 1.8, EYE)
            f.line(ex, ey - 2, ex + 4, ey + 2, 1.8, EYE)
        elif eyes == "sly":
            f.ellipse(ex + look[0], ey + 1.5, 3.4, 2.0, EYE)
            f.line(ex - 5, ey - 3, ex + 5, ey - 1, 1.4, body)
        elif eyes == "cross":
            f.line(ex - 3.5, ey - 3.5, ex + 3.5, ey + 3.5, 1.6, EYE)
            f.line(ex - 3.5, ey + 3.5, ex + 3.5, ey - 3.5, 1.6, EYE)
    f.ellipse(hx, head_cy + 9, 3.2, 4.2, BEAK)
    if name in ("headPat", "slySmile"):
        for side in (-1, 1):
            f.ellipse(hx + side * 17, head_cy + 9, 3.5, 2, BLUSH)
    # What the owl is doing, above its head.
    if name == "thinking":
        for i in range(3):
            phase = (t * 3 - i * 0.33) % 1.0
            f.ellipse(cx + 14 + i * 7, head_cy - 30 - 3 * math.sin(2 * math.pi * phase), 2.2, 2.2, ACCENT)
    elif name == "working":
        angle = 2 * math.pi * t * 2
        for i in range(6):
            a = angle + i * math.pi / 3
            f.ellipse(cx + 25 + 6 * math.cos(a), head_cy - 28 + 6 * math.sin(a), 1.8, 1.8, ACCENT)
    elif name == "listening":
        for i in range(2):
            r = 4 + 4 * ((t * 2 + i * 0.5) % 1.0)
            f.ellipse(hx + 29, head_cy - 4 - i * 0.0, 1.2, r, ACCENT)
    elif name == "sleep":
        size = 2 + 2 * t
        f.line(hx + 22, head_cy - 28 - 10 * t, hx + 22 + 2 * size, head_cy - 28 - 10 * t, 1.3, ACCENT)
    elif name == "error":
        f.line(hx + 26, head_cy - 36, hx + 26, head_cy - 26, 2.4, ALERT)
        f.ellipse(hx + 26, head_cy - 21, 1.4, 1.4, ALERT)


def sheet(name):
    data = bytearray(SHEET_W * SHEET_H * 4)
    for frame in range(FRAMES):
        f = Frame()
        owl(f, frame / FRAMES, name)
        ox = (frame % 10) * CELL_W + WIN_X
        oy = (frame // 10) * CELL_H
        for y in range(WIN_H):
            for x in range(WIN_W):
                r, g, b, a = f.px[y * WIN_W + x]
                if a <= 0:
                    continue
                i = ((oy + y) * SHEET_W + ox + x) * 4
                data[i:i + 4] = bytes((int(round(r)), int(round(g)), int(round(b)), int(round(a * 255))))
    return data


def main():
    os.makedirs(ROOT, exist_ok=True)
    for name in NAMES:
        png(os.path.join(ROOT, name + ".png"), SHEET_W, SHEET_H, sheet(name))


if __name__ == "__main__":
    main()
