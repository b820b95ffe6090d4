#!/usr/bin/python3
"""Draws the program's icon and default document logo, assets/icon.png.

A record on a deep indigo tile with a tone arm, in the documents' colours. Shapes are drawn as
signed distance fields with one-pixel edge smoothing, so the script needs nothing beyond the
standard library. Usage: make_icon.py [OUTPUT [SIZE]]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 256


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def rounded_box(px, py, cx, cy, half, radius):
    qx = abs(px - cx) - half + radius
    qy = abs(py - cy) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(px, py, ax, ay, bx, by, width):
    abx, aby = bx - ax, by - ay
    t = clamp(((px - ax) * abx + (py - ay) * aby) / (abx * abx + aby * aby))
    return math.hypot(px - ax - t * abx, py - ay - t * aby) - width / 2


def mix(base, colour, alpha):
    return tuple(b + (c - b) * alpha for b, c in zip(base, colour))


def draw(size):
    s = size / 256.0
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            # Tile: indigo, lighter towards the top left.
            tile = rounded_box(px, py, size / 2, size / 2, 120 * s, 44 * s)
            alpha = clamp(0.5 - tile)
            g = clamp((px + py) / (2 * size))
            colour = mix((0x3d, 0x4b, 0xc4), (0x1a, 0x23, 0x7e), g)
            # Record with grooves.
            rx, ry = 112 * s, 140 * s
            r = math.hypot(px - rx, py - ry)
            disc = clamp(0.5 - (r - 82 * s))
            if disc > 0:
                vinyl = (0x12, 0x15, 0x2b)
                groove = 0.5 + 0.5 * math.cos(r / (4.2 * s) * 2 * math.pi)
                if 40 * s < r < 76 * s:
                    vinyl = mix(vinyl, (0x2a, 0x30, 0x55), 0.45 * groove)
                colour = mix(colour, vinyl, disc)
                # A sheen across the upper left of the record.
                ang = math.atan2(py - ry, px - rx)
                sheen = clamp(1 - abs(ang + 2.3) / 0.35) * clamp((r - 44 * s) / (10 * s)) * clamp((78 * s - r) / (6 * s))
                colour = mix(colour, (0x8c, 0x9e, 0xff), 0.35 * sheen * disc)
            # Label in a warm accent, with its spindle hole.
            label = clamp(0.5 - (r - 30 * s))
            colour = mix(colour, mix((0xff, 0xb3, 0x47), (0xff, 0x7a, 0x45), clamp((py - ry + 30 * s) / (60 * s))), label)
            colour = mix(colour, (0x12, 0x15, 0x2b), clamp(0.5 - (r - 5 * s)))
            # Tone arm: pivot, arm and head.
            pivot = math.hypot(px - 196 * s, py - 62 * s) - 15 * s
            arm = min(segment(px, py, 196 * s, 62 * s, 200 * s, 150 * s, 9 * s),
                      segment(px, py, 200 * s, 150 * s, 162 * s, 190 * s, 9 * s))
            head = segment(px, py, 166 * s, 184 * s, 150 * s, 200 * s, 20 * s)
            shadow = min(arm, head) - 3 * s
            colour = mix(colour, (0x0d, 0x10, 0x24), 0.35 * clamp(0.5 - (shadow - 0 * s)) * (1 - clamp(0.5 - min(arm, head))))
            colour = mix(colour, (0xec, 0xee, 0xf8), clamp(0.5 - min(arm, head, pivot)))
            colour = mix(colour, (0x9f, 0xa8, 0xda), clamp(0.5 - (math.hypot(px - 196 * s, py - 62 * s) - 6 * s)))
            row += bytes(int(round(c)) for c in colour) + bytes([int(round(alpha * 255))])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    raw = b"".join(b"\x00" + r for r in rows)
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "icon.png")
    size = int(sys.argv[2]) if len(sys.argv) > 2 else SIZE
    with open(out, "wb") as f:
        f.write(png(draw(size), size))


if __name__ == "__main__":
    main()
