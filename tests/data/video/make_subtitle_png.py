#!/usr/bin/env python3
"""Writes the DVD test subtitle: a 200 x 40 RGBA PNG of four colours (transparent background,
white frame and middle line, red and blue bars of uneven widths), standard library only.

    make_subtitle_png.py OUT.png
"""
import struct
import sys
import zlib

WIDTH, HEIGHT = 200, 40
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
RED = (255, 0, 0, 255)
BLUE = (0, 0, 255, 255)


def pixel(x, y):
    # The frame reaches every edge and the middle line is full width: the last column and
    # whole lines must survive the run-length coding.
    if x < 2 or x >= WIDTH - 2 or y < 2 or y >= HEIGHT - 2 or y == 20:
        return WHITE
    if 6 <= y < 34:
        if x % 23 < 5 + (x // 23) % 4:
            return RED
        if x % 17 == 11:
            return BLUE
    return CLEAR


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\x00" + bytes(c for x in range(WIDTH) for c in pixel(x, y)) for y in range(HEIGHT))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    with open(sys.argv[1], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
