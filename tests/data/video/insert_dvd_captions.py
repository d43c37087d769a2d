#!/usr/bin/env python3
"""Writes line-21 closed captions into an MPEG-2 video elementary stream the way DVDs carry
them: a user_data unit after every GOP header, holding "CC", 0x01, 0xF8, a flags byte (odd
field first, the block count) and one 6-byte block per frame of the GOP (a pair of odd-parity
line-21 bytes for each field). Field 1 spells the pop-on caption "HELLO WORLD" and erases it a
GOP later; field 2 carries nulls.

    insert_dvd_captions.py INPUT.m2v OUTPUT.m2v

The output is checked with ffmpeg's line-21 decoder, which must read "HELLO WORLD" from it.
"""
import os
import subprocess
import sys
import tempfile

GOP_START = b"\x00\x00\x01\xb8"
PICTURE_START = b"\x00\x00\x01\x00"
USER_DATA_START = b"\x00\x00\x01\xb2"
CAPTION = "HELLO WORLD"


def odd_parity(byte):
    """The 7-bit value with bit 7 set when needed to make the count of one bits odd."""
    return byte | (0x80 if bin(byte).count("1") % 2 == 0 else 0)


def pair(first, second):
    return (odd_parity(first), odd_parity(second))


NULL_PAIR = pair(0, 0)
RESUME_CAPTION_LOADING = pair(0x14, 0x20)
ROW_15_WHITE = pair(0x14, 0x70)
END_OF_CAPTION = pair(0x14, 0x2F)
ERASE_DISPLAYED_MEMORY = pair(0x14, 0x2C)


def caption_pairs():
    """Field 1 byte pairs: load the caption off screen, then show it (commands are sent twice,
    as decoders expect)."""
    text = CAPTION + ("\0" if len(CAPTION) % 2 else "")
    chars = [pair(ord(text[i]), ord(text[i + 1])) for i in range(0, len(text), 2)]
    return [RESUME_CAPTION_LOADING] * 2 + [ROW_15_WHITE] * 2 + chars + [END_OF_CAPTION] * 2


def frames_per_gop(stream):
    """The number of pictures after each GOP header, up to the next one."""
    counts = []
    position = stream.find(GOP_START)
    while position >= 0:
        following = stream.find(GOP_START, position + 4)
        end = following if following >= 0 else len(stream)
        counts.append(stream.count(PICTURE_START, position, end))
        position = following
    return counts


def user_data(field1_pairs):
    if not 0 < len(field1_pairs) < 32:
        raise ValueError("a GOP holds 1 to 31 caption blocks")
    unit = bytearray(b"CC\x01\xf8")
    unit.append(0x80 | (len(field1_pairs) << 1))  # odd field first, block count
    for first, second in field1_pairs:
        unit += bytes((0xFF, first, second, 0xFE) + NULL_PAIR)
    return bytes(unit)


def insert_captions(stream):
    counts = frames_per_gop(stream)
    if len(counts) < 3:
        raise ValueError("the stream needs at least three GOPs")
    pending = caption_pairs()
    units = []
    for gop, frames in enumerate(counts):
        if gop == 2:
            pending += [ERASE_DISPLAYED_MEMORY] * 2
        blocks, pending = pending[:frames], pending[frames:]
        units.append(user_data(blocks + [NULL_PAIR] * (frames - len(blocks))))
    if pending:
        raise ValueError("the GOPs are too short for the caption")

    out = bytearray()
    position = 0
    for unit in units:
        gop = stream.find(GOP_START, position)
        header_end = gop + 8  # start code and the 27 bits of the GOP header, byte aligned
        out += stream[position:header_end] + USER_DATA_START + unit
        position = header_end
    out += stream[position:]
    return bytes(out)


def check_with_ffmpeg(path):
    with tempfile.TemporaryDirectory() as folder:
        srt = os.path.join(folder, "captions.srt")
        source = "movie=" + path.replace("\\", "\\\\").replace(":", "\\:").replace("'", "\\'") + "[out0+subcc]"
        subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        source, "-map", "0:1", srt], check=True)
        with open(srt, encoding="utf-8", errors="replace") as text:
            return CAPTION in text.read()


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: insert_dvd_captions.py INPUT.m2v OUTPUT.m2v")
    with open(sys.argv[1], "rb") as source:
        stream = source.read()
    with open(sys.argv[2], "wb") as target:
        target.write(insert_captions(stream))
    if not check_with_ffmpeg(os.path.abspath(sys.argv[2])):
        sys.exit(f"ffmpeg does not read \"{CAPTION}\" from {sys.argv[2]}")


if __name__ == "__main__":
    main()
