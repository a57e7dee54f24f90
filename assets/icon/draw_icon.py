#!/usr/bin/env python3
"""Draws Lodwen's icon (a magnifier over a page) and writes every form the
packages carry:

  lodwen.ico        the Windows icon: 16, 20, 24, 32, 40, 48, 64 and 256 px
                    in 32-bit colour with alpha (256 stored as PNG, as
                    Windows Vista and later read it), plus the classic
                    32 x 32 image in 256 colours for displays that show no
                    more;
  png/lodwen-N.png  the hicolor theme's sizes for Linux desktops;
  lodwen.svg        the scalable form.

The design lives on a 32-unit grid. Each size is drawn on its own with the
edges that matter (page, outline, lines of text) moved onto whole pixels of
that size, then anti-aliased by sampling every pixel 4 x 4 times, so that
small sizes stay sharp rather than being a blurred scaling of a large one.
Run it again after changing the design (python3 draw_icon.py); its outputs
are committed so that builds need no Python.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICO_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SAMPLES = 4  # per pixel and axis

PAGE = (255, 255, 255)
OUTLINE = (96, 96, 96)
TEXT = (150, 170, 200)
FOLD = (210, 210, 210)
RIM = (40, 60, 90)
GLASS = (200, 230, 250)
HANDLE = (120, 70, 30)
TEXT_IN_LENS = (90, 110, 150)

# On the 32-unit grid: the page's edges and its folded corner, the lines of
# text, the lens (centre, glass and outer radius) and the handle's axis.
PAGE_LEFT, PAGE_TOP, PAGE_RIGHT, PAGE_BOTTOM, PAGE_FOLD = 3, 2, 22, 30, 6
TEXT_LEFT, TEXT_RIGHT, TEXT_FIRST, TEXT_LAST, TEXT_STEP = 6, 18, 7, 25, 3
LENS_X, LENS_Y, LENS_GLASS, LENS_OUTER = 19.0, 17.0, 5.5, 7.5
HANDLE_FROM, HANDLE_TO, HANDLE_RADIUS = (24.0, 22.0), (30.0, 28.0), 1.6


def layout(size):
    """The design's shapes in pixels of one size, snapped where it sharpens."""
    k = size / 32

    def snap(v):
        return math.floor(v * k + 0.5)

    line = max(1, snap(1))
    step = max(2, snap(TEXT_STEP))
    first = snap(TEXT_FIRST)
    rows = []
    y = first
    while y + line <= snap(TEXT_LAST + 1):
        rows.append(y)
        y += step
    return {
        'page': (snap(PAGE_LEFT), snap(PAGE_TOP), snap(PAGE_RIGHT), snap(PAGE_BOTTOM)),
        'fold': max(2 * line + 1, snap(PAGE_FOLD)),
        'outline': line,
        'text': (snap(TEXT_LEFT), snap(TEXT_RIGHT), rows, line),
        'lens': (LENS_X * k, LENS_Y * k, LENS_GLASS * k, LENS_OUTER * k),
        'handle': (HANDLE_FROM[0] * k, HANDLE_FROM[1] * k, HANDLE_TO[0] * k, HANDLE_TO[1] * k,
                   max(1.0, HANDLE_RADIUS * k)),
    }


def colour_at(shapes, x, y):
    """The colour of the topmost shape at a point, or None where there is none."""
    lx, ly, glass, outer = shapes['lens']
    d = math.hypot(x - lx, y - ly)
    if glass < d <= outer:
        return RIM
    in_glass = d <= glass
    if not in_glass:
        hx0, hy0, hx1, hy1, hr = shapes['handle']
        dx, dy = hx1 - hx0, hy1 - hy0
        t = max(0.0, min(1.0, ((x - hx0) * dx + (y - hy0) * dy) / (dx * dx + dy * dy)))
        if math.hypot(x - (hx0 + t * dx), y - (hy0 + t * dy)) <= hr:
            return HANDLE
    left, top, right, bottom = shapes['page']
    fold, w = shapes['fold'], shapes['outline']
    corner = right - fold
    on_page = (left <= x < right and top <= y < bottom and x - corner <= y - top)
    if not on_page:
        return GLASS if in_glass else None
    tl, tr, rows, tw = shapes['text']
    if in_glass and tl <= x < tr and any(r <= y < r + tw for r in rows):
        return TEXT_IN_LENS
    if in_glass:
        return GLASS
    inner = (left + w <= x < right - w and top + w <= y < bottom - w and
             x - corner <= y - top - w * math.sqrt(2))
    if not inner:
        return OUTLINE
    if x >= corner and y < top + fold:  # the folded-over corner
        return OUTLINE if x < corner + w or y >= top + fold - w else FOLD
    tl, tr, rows, tw = shapes['text']
    if tl <= x < tr and any(r <= y < r + tw for r in rows):
        return TEXT
    return PAGE


def render(size):
    """Rows of (r, g, b, a) for one size, anti-aliased."""
    shapes = layout(size)
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    n = SAMPLES * SAMPLES
    image = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for oy in offsets:
                for ox in offsets:
                    c = colour_at(shapes, px + ox, py + oy)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a == 0:
                row.append((0, 0, 0, 0))
            else:  # colour averaged over the covered samples, alpha the coverage
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
        image.append(row)
    return image


def png_bytes(image):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    size = len(image)
    raw = b''.join(b'\x00' + bytes(v for px in row for v in px) for row in image)
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def and_mask(size, transparent):
    """The 1-bit mask of an icon image, bottom row first, rows padded to 32 bits."""
    stride = (size + 31) // 32 * 4
    rows = []
    for y in range(size - 1, -1, -1):
        bits = bytearray(stride)
        for x in range(size):
            if transparent(x, y):
                bits[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(bits))
    return b''.join(rows)


def bmp_image(image):
    """A 32-bit icon image with alpha as ICO files hold it: BITMAPINFOHEADER
    with twice the height, BGRA rows bottom up, then the AND mask."""
    size = len(image)
    xor = b''.join(bytes((b, g, r, a)) for row in reversed(image) for r, g, b, a in row)
    mask = and_mask(size, lambda x, y: image[y][x][3] == 0)
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0,
                       0, 0)
    return info + xor + mask


def classic_image():
    """The 32 x 32 image in 256 colours: each pixel the colour at its centre,
    nothing blended."""
    palette = [(0, 0, 0), PAGE, OUTLINE, TEXT, FOLD, RIM, GLASS, HANDLE, TEXT_IN_LENS]
    shapes = layout(32)
    pixels = [[palette.index(colour_at(shapes, x + 0.5, y + 0.5) or (0, 0, 0)) for x in range(32)]
              for y in range(32)]
    xor = b''.join(bytes(pixels[y]) for y in range(31, -1, -1))
    mask = and_mask(32, lambda x, y: pixels[y][x] == 0)
    info = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    colours = palette + [(0, 0, 0)] * (256 - len(palette))
    return info + b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in colours) + xor + mask


def write_ico(images, path):
    """images: (size, colour count byte, bits per pixel, bytes) in file order."""
    header = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    for size, colours, bits, data in images:
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, colours, 0, 1, bits, len(data),
                               offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(header + entries + b''.join(data for *_, data in images))


def write_svg(path):
    def rgb(c):
        return '#%02x%02x%02x' % c
    lines = ''.join(f'<line x1="{TEXT_LEFT}" y1="{y + 0.5}" x2="{TEXT_RIGHT}" y2="{y + 0.5}" />'
                    for y in range(TEXT_FIRST, TEXT_LAST + 1, TEXT_STEP))
    corner = PAGE_RIGHT - 0.5 - PAGE_FOLD
    svg = f'''<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <path d="M{PAGE_LEFT + 0.5} {PAGE_TOP + 0.5} H{corner} L{PAGE_RIGHT - 0.5} {PAGE_TOP + 0.5 + PAGE_FOLD} V{PAGE_BOTTOM - 0.5} H{PAGE_LEFT + 0.5} Z" fill="{rgb(PAGE)}" stroke="{rgb(OUTLINE)}" />
  <path d="M{corner} {PAGE_TOP + 0.5} V{PAGE_TOP + 0.5 + PAGE_FOLD} H{PAGE_RIGHT - 0.5}" fill="{rgb(FOLD)}" stroke="{rgb(OUTLINE)}" />
  <g stroke="{rgb(TEXT)}" stroke-width="1">{lines}</g>
  <line x1="{HANDLE_FROM[0]}" y1="{HANDLE_FROM[1]}" x2="{HANDLE_TO[0]}" y2="{HANDLE_TO[1]}" stroke="{rgb(HANDLE)}" stroke-width="{2 * HANDLE_RADIUS}" stroke-linecap="round" />
  <circle cx="{LENS_X}" cy="{LENS_Y}" r="{(LENS_GLASS + LENS_OUTER) / 2}" fill="{rgb(GLASS)}" fill-opacity="0.85" stroke="{rgb(RIM)}" stroke-width="{LENS_OUTER - LENS_GLASS}" />
</svg>
'''
    with open(path, 'w') as f:
        f.write(svg)


if __name__ == '__main__':
    rendered = {size: render(size) for size in sorted(set(ICO_SIZES) | set(HICOLOR_SIZES))}
    ico = []
    for size in ICO_SIZES:
        data = png_bytes(rendered[size]) if size == 256 else bmp_image(rendered[size])
        ico.append((size, 0, 32, data))
        if size == 32:
            ico.append((32, 0, 8, classic_image()))
    write_ico(ico, os.path.join(HERE, 'lodwen.ico'))
    os.makedirs(os.path.join(HERE, 'png'), exist_ok=True)
    for size in HICOLOR_SIZES:
        with open(os.path.join(HERE, 'png', f'lodwen-{size}.png'), 'wb') as f:
            f.write(png_bytes(rendered[size]))
    write_svg(os.path.join(HERE, 'lodwen.svg'))
