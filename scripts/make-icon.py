#!/usr/bin/env python3
"""Draws the installer's icon, setup/setup.ico: a box with a downward arrow, in five images
(32x32 and 16x16 in 16 colours; 48x48, 32x32 and 16x16 in 256 colours).

Run from the repository: scripts/make-icon.py [OUTPUT]. The output is committed; the drawing is
deterministic, so running it again gives the same bytes."""
import struct
import sys

# The 16 colours of the standard Windows palette (blue, green, red order is applied on writing).
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_BLUE, GREY, YELLOW, BLUE, WHITE, OLIVE = 0, 4, 8, 11, 12, 15, 3


def palette256():
    """The 16 standard colours, then ramps of blue and of gold for the 256-colour images."""
    colours = list(VGA)
    for i in range(120):
        t = i / 119
        colours.append((int(20 + 60 * t), int(60 + 120 * t), int(140 + 115 * t)))
    for i in range(120):
        t = i / 119
        colours.append((int(170 + 85 * t), int(120 + 100 * t), int(10 + 40 * t)))
    return colours[:256]


BLUE_RAMP, GOLD_RAMP = 16, 136


def draw(size, deep):
    """Colour index per pixel (top row first) and transparency per pixel."""
    pixels = [[0] * size for _ in range(size)]
    clear = [[True] * size for _ in range(size)]
    s = size / 32.0

    def put(x, y, colour):
        if 0 <= x < size and 0 <= y < size:
            pixels[y][x] = colour
            clear[y][x] = False

    # The box: a gold tray with a dark outline in the lower half.
    top, bottom = int(18 * s), size - 1 - int(2 * s)
    left, right = int(3 * s), size - 1 - int(3 * s)
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = y in (top, bottom) or x in (left, right)
            if edge:
                put(x, y, BLACK)
            elif deep:
                put(x, y, GOLD_RAMP + int(119 * (y - top) / max(1, bottom - top)))
            else:
                put(x, y, YELLOW if y < (top + bottom) // 2 else OLIVE)
    # The arrow: a blue shaft and head pointing into the box.
    cx = size // 2
    shaft = max(1, int(3 * s))
    for y in range(int(2 * s), int(14 * s)):
        for x in range(cx - shaft, cx + shaft):
            put(x, y, (BLUE_RAMP + int(119 * y / size)) if deep else BLUE)
    head_top, head_bottom = int(12 * s), int(22 * s)
    for y in range(head_top, head_bottom + 1):
        half = int((head_bottom - y) * 0.9) + 1
        for x in range(cx - half, cx + half):
            edge = x in (cx - half, cx + half - 1) or y == head_top
            put(x, y, DARK_BLUE if edge else ((BLUE_RAMP + 100) if deep else BLUE))
    return pixels, clear


def dib(size, bits):
    """One icon image: a BITMAPINFOHEADER with doubled height, palette, colour rows, mask rows."""
    deep = bits == 8
    pixels, clear = draw(size, deep)
    colours = palette256() if deep else VGA
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)
    rows = []
    for y in reversed(range(size)):
        if deep:
            row = bytes(pixels[y])
        else:
            row = bytes((pixels[y][x] << 4) | pixels[y][x + 1] for x in range(0, size, 2))
        rows.append(row + b"\0" * (-len(row) % 4))
    mask = []
    for y in reversed(range(size)):
        row = bytearray((size + 7) // 8)
        for x in range(size):
            if clear[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        mask.append(bytes(row) + b"\0" * (-len(row) % 4))
    return header + palette + b"".join(rows) + b"".join(mask), len(colours)


def icon(images):
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for size, bits in images:
        blob, count = dib(size, bits)
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, count % 256, 0, 1, bits, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


IMAGES = [(32, 4), (16, 4), (48, 8), (32, 8), (16, 8)]

if __name__ == "__main__":
    output = sys.argv[1] if len(sys.argv) > 1 else "setup/setup.ico"
    with open(output, "wb") as f:
        f.write(icon(IMAGES))
