#!/usr/bin/env python3
"""Writes the 4-colour PNG pictures of the test discs' sub-pictures and menu buttons.

    write_dvd_pictures.py OUTDIR

Palette PNGs of 720x576 (a PAL frame), index 0 fully transparent, made with the standard
library alone so that the pictures are the same on every machine:
  sub-en.png, sub-de.png   a subtitle bar, at the bottom left or the bottom right
  menu-normal.png          two button frames
  menu-highlight.png       the same frames filled, as a button under the cursor shows
  menu-select.png          the same frames filled in another colour, as a pressed button
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 720, 576
# Where spumux finds the buttons (x0, y0, x1, y1); the disc script uses the same numbers.
BUTTONS = [(100, 200, 300, 280), (420, 200, 620, 280)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, palette, pixels):
    """`palette`: RGB triples; index 0 is transparent. `pixels`: rows of palette indices."""
    raw = b"".join(b"\0" + bytes(row) for row in pixels)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(rgb) for rgb in palette))
    png += chunk(b"tRNS", b"\0" + b"\xff" * (len(palette) - 1))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def blank():
    return [bytearray(WIDTH) for _ in range(HEIGHT)]


def fill(pixels, x0, y0, x1, y1, index):
    for y in range(y0, y1):
        pixels[y][x0:x1] = bytes([index]) * (x1 - x0)


def frame(pixels, x0, y0, x1, y1, index, width=4):
    fill(pixels, x0, y0, x1, y0 + width, index)
    fill(pixels, x0, y1 - width, x1, y1, index)
    fill(pixels, x0, y0, x0 + width, y1, index)
    fill(pixels, x1 - width, y0, x1, y1, index)


def main():
    out = sys.argv[1]
    palette = [(0, 0, 0), (255, 255, 255), (0, 0, 0), (255, 255, 0)]

    for name, x0 in (("sub-en.png", 80), ("sub-de.png", 400)):
        pixels = blank()
        fill(pixels, x0, 480, x0 + 240, 520, 1)
        frame(pixels, x0, 480, x0 + 240, 520, 2)
        write_png(os.path.join(out, name), palette, pixels)

    for name, inside in (("menu-normal.png", None), ("menu-highlight.png", 3), ("menu-select.png", 1)):
        pixels = blank()
        for x0, y0, x1, y1 in BUTTONS:
            if inside is not None:
                fill(pixels, x0, y0, x1, y1, inside)
            frame(pixels, x0, y0, x1, y1, 2)
        write_png(os.path.join(out, name), palette, pixels)


if __name__ == "__main__":
    main()
