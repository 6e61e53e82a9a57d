#!/usr/bin/env python3
"""Draws the application icon, marlune.ico: a blue rounded square with a white pulse train,
the picture of a 1-bit signal. Writes the images the program ships: 16, 24, 32 and 48 pixels
at 4, 8 and 32 bits per pixel, and 256 pixels at 32 bits per pixel (PNG-compressed, as icons
of that size are stored). Run it from this folder: python3 make_icon.py"""

import struct
import zlib

SAMPLES = 4  # supersampling per axis


def rounded_square_coverage(x, y, size):
    """1 inside the rounded square that fills the icon, else 0."""
    inset = size * 0.04
    radius = size * 0.2
    left, top, right, bottom = inset, inset, size - inset, size - inset
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    inside_box = left <= x <= right and top <= y <= bottom
    return 1.0 if inside_box and (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 else 0.0


def pulse_coverage(x, y, size):
    """1 on the white pulse train across the middle of the icon."""
    u, v = x / size, y / size
    stroke = max(0.07, 1.4 / size)
    if not 0.16 <= u <= 0.84:
        return 0.0
    # Levels of the pulses from left to right: high, low, high, high, low, high.
    edges = [0.16, 0.27, 0.38, 0.49, 0.6, 0.73, 0.84]
    levels = [1, 0, 1, 1, 0, 1]
    high, low = 0.33, 0.67
    for i, level in enumerate(levels):
        if edges[i] <= u <= edges[i + 1]:
            height = high if level else low
            if abs(v - height) <= stroke / 2:
                return 1.0
    for i in range(1, len(edges) - 1):
        if levels[i - 1] != levels[i] and abs(u - edges[i]) <= stroke / 2 and high - stroke / 2 <= v <= low + stroke / 2:
            return 1.0
    return 0.0


def render(size):
    """Rows of (r, g, b, a) pixels, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            background = foreground = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    inside = rounded_square_coverage(x, y, size)
                    background += inside
                    foreground += inside * pulse_coverage(x, y, size)
            background /= SAMPLES * SAMPLES
            foreground /= SAMPLES * SAMPLES
            t = py / max(1, size - 1)
            blue = (30 + t * (14 - 30), 58 + t * (165 - 58), 138 + t * (233 - 138))
            share = foreground / background if background else 0.0
            colour = tuple(round(c * (1 - share) + 255 * share) for c in blue)
            row.append(colour + (round(255 * background),))
        rows.append(row)
    return rows


VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
       (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CUBE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
CUBE += [(v, v, v) for v in range(8, 248, 6)][: 256 - len(CUBE)]


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], colour[:3])))


def row_bytes(bits):
    return (bits + 31) // 32 * 4


def and_mask(rows):
    """1 bit per pixel, 1 where the pixel is transparent; bottom row first."""
    size = len(rows)
    data = b""
    for row in reversed(rows):
        bits = bytearray(row_bytes(size))
        for x, pixel in enumerate(row):
            if pixel[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        data += bits
    return bytes(data)


def bitmap_image(rows, depth):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, depth, 0, 0, 0, 0, 0, 0)
    pixels = b""
    if depth == 32:
        for row in reversed(rows):
            pixels += b"".join(struct.pack("BBBB", b, g, r, a) for r, g, b, a in row)
        palette = b""
    else:
        table = VGA if depth == 4 else CUBE
        palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in table)
        for row in reversed(rows):
            indices = [nearest(table, p) if p[3] >= 128 else 0 for p in row]
            line = bytearray(row_bytes(size * depth))
            for x, index in enumerate(indices):
                if depth == 8:
                    line[x] = index
                else:
                    line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            pixels += line
    return header + palette + pixels + and_mask(rows)


def png_image(rows):
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    entries = [(size, depth) for depth in (4, 8, 32) for size in (16, 24, 32, 48)] + [(256, 32)]
    rendered = {}
    images = []
    for size, depth in entries:
        rows = rendered.setdefault(size, render(size))
        images.append(png_image(rows) if size == 256 else bitmap_image(rows, depth))
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for (size, depth), image in zip(entries, images):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if depth == 4 else 0, 0, 1, depth, len(image), offset)
        offset += len(image)
    with open("marlune.ico", "wb") as out:
        out.write(directory + b"".join(images))


if __name__ == "__main__":
    main()
