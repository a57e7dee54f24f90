#!/usr/bin/env python3
"""Draws Lodwen's icon (a magnifier over a page) as a 32x32, 256-colour
image and writes it as lodwen.ico (Windows resource), lodwen.png (hicolor
theme) and lodwen.svg (scalable). Run it again after changing the design;
its outputs are committed so that builds need no Python."""
import math
import os
import struct
import zlib

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))

# Palette: index 0 is the transparent background.
PALETTE = [
    (0, 0, 0),        # 0 transparent
    (255, 255, 255),  # 1 page
    (96, 96, 96),     # 2 page outline
    (150, 170, 200),  # 3 text lines
    (210, 210, 210),  # 4 folded corner
    (40, 60, 90),     # 5 lens rim
    (200, 230, 250),  # 6 lens glass
    (120, 70, 30),    # 7 handle
    (90, 110, 150),   # 8 text seen through the lens
]
PALETTE += [(0, 0, 0)] * (256 - len(PALETTE))

LENS_X, LENS_Y, LENS_R = 18.5, 16.5, 7.0


def draw():
    px = [[0] * SIZE for _ in range(SIZE)]
    # The page with a folded top-right corner.
    left, right, top, bottom, fold = 3, 21, 2, 29, 6
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x - (right - fold) > y - top:
                continue  # cut corner
            edge = x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top
            px[y][x] = 2 if edge else 1
    for i in range(fold):  # the fold itself
        for x in range(right - fold, right - fold + i + 1):
            px[top + i][x] = 4 if x < right - fold + i else 2
    for y in range(7, 27, 3):  # lines of text
        for x in range(6, 18):
            px[y][x] = 3
    # The magnifier: rim, glass (text behind it darker), handle.
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - LENS_X, y - LENS_Y)
            if d <= LENS_R - 1.5:
                px[y][x] = 8 if px[y][x] == 3 else 6
            elif d <= LENS_R + 0.5:
                px[y][x] = 5
    for t in range(0, 9):
        cx, cy = 23.5 + t * 0.75, 21.5 + t * 0.75
        for y in range(SIZE):
            for x in range(SIZE):
                if math.hypot(x - cx, y - cy) <= 1.6:
                    px[y][x] = 7
    return px


def write_ico(px, path):
    header = struct.pack('<HHH', 0, 1, 1)
    xor = b''.join(bytes(px[y]) for y in range(SIZE - 1, -1, -1))
    and_rows = []
    for y in range(SIZE - 1, -1, -1):
        bits = 0
        for x in range(SIZE):
            if px[y][x] == 0:
                bits |= 1 << (31 - x)
        and_rows.append(struct.pack('>I', bits))
    mask = b''.join(and_rows)
    info = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 8, 0, len(xor) + len(mask), 0, 0,
                       256, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
    image = info + palette + xor + mask
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    with open(path, 'wb') as f:
        f.write(header + entry + image)


def write_png(px, path):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    used = 9
    raw = b''.join(b'\x00' + bytes(row) for row in px)
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, 3, 0, 0, 0))
    png += chunk(b'PLTE', b''.join(bytes(c) for c in PALETTE[:used]))
    png += chunk(b'tRNS', b'\x00' + b'\xff' * (used - 1))
    png += chunk(b'IDAT', zlib.compress(raw, 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def write_svg(path):
    def rgb(i):
        return '#%02x%02x%02x' % PALETTE[i]
    lines = ''.join(
        f'<line x1="6" y1="{y + 0.5}" x2="18" y2="{y + 0.5}" stroke="{rgb(3)}" />' for y in range(7, 27, 3))
    svg = f'''<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <path d="M3.5 2.5 H15.5 L21.5 8.5 V29.5 H3.5 Z" fill="{rgb(1)}" stroke="{rgb(2)}" />
  <path d="M15.5 2.5 V8.5 H21.5" fill="{rgb(4)}" stroke="{rgb(2)}" />
  <g stroke-width="1">{lines}</g>
  <line x1="23.5" y1="21.5" x2="29.5" y2="27.5" stroke="{rgb(7)}" stroke-width="3.2" stroke-linecap="round" />
  <circle cx="{LENS_X + 0.5}" cy="{LENS_Y + 0.5}" r="{LENS_R - 0.5}" fill="{rgb(6)}" fill-opacity="0.85" stroke="{rgb(5)}" stroke-width="2" />
</svg>
'''
    with open(path, 'w') as f:
        f.write(svg)


if __name__ == '__main__':
    image = draw()
    write_ico(image, os.path.join(HERE, 'lodwen.ico'))
    write_png(image, os.path.join(HERE, 'lodwen.png'))
    write_svg(os.path.join(HERE, 'lodwen.svg'))
