#!/usr/bin/env python3
"""Writes src/cli/kestrune.ico: the program's icon (a green sheet under the yellow platform-edge
line, with the slanted lines of a train diagram), at 16, 32 and 48 pixels, as 32-bit bitmaps.
Usage: python3 scripts/windows/make-icon.py OUTPUT.ico"""
import struct
import sys

GREEN = (0x0b, 0x6e, 0x4f)
YELLOW = (0xe8, 0xb1, 0x00)
WHITE = (0xff, 0xff, 0xff)


def pixel(x, y, n):
    """The colour (r, g, b, a) at (x, y), y from the top, in an n-pixel icon."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    r = 0.16  # corner radius, as a share of the side
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    if 0.2 < v < 0.27:
        return YELLOW + (255,)
    # Three diagram lines running down to the right, one up to the right.
    width = 1.6 / n
    for offset in (-0.3, 0.05, 0.4):
        if v > 0.34 and abs((v - 0.34) - (u - 0.12 - offset) * 1.1) < width:
            return WHITE + (255,)
    if v > 0.34 and abs((v - 0.34) - (0.95 - u) * 0.9) < width:
        return WHITE + (255,)
    return GREEN + (255,)


def image(n):
    rows = []
    for y in reversed(range(n)):  # bottom-up
        row = b''
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            row += bytes((b, g, r, a))
        rows.append(row)
    mask_row = ((n + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b''.join(rows) + b'\0' * (mask_row * n)


def main():
    sizes = [16, 32, 48]
    images = [image(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], 'wb') as f:
        f.write(out + b''.join(images))


main()
