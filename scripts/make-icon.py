#!/usr/bin/env python3
"""Draws the program's icon, a small picture of hills: gray sine-shaped bumps
on a black square with a white rim, as the window shows them. Writes the
embedded icon (resource 107) and the PNGs of the desktop entry, one for each
hicolor size a menu or software centre asks for (the icon has no vector
source, so there is no scalable one)."""
import math
import struct
import sys
import zlib


def draw(size):
    rim = max(1, size // 12)
    hills = [  # left, top, width, height, peak (fractions of the square)
        (0.10, 0.12, 0.45, 0.40, 0.95),
        (0.50, 0.30, 0.42, 0.35, 0.80),
        (0.18, 0.58, 0.55, 0.36, 1.00),
    ]
    pixels = []
    inner = size - 2 * rim
    for y in range(size):
        row = []
        for x in range(size):
            if x < rim or y < rim or x >= size - rim or y >= size - rim:
                row.append(0xFFFFFFFF)
                continue
            u = (x - rim + 0.5) / inner
            v = (y - rim + 0.5) / inner
            shade = 0.0
            for left, top, w, h, peak in hills:
                if left <= u <= left + w and top <= v <= top + h:
                    shade = max(shade, math.sin(math.pi * (u - left) / w) * math.sin(math.pi * (v - top) / h) * peak)
            s = int(shade * 255)
            row.append(0xFF000000 | s << 16 | s << 8 | s)
        pixels.append(row)
    return pixels


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", ((p & 0xFFFFFF) << 8) | (p >> 24)) for p in row) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


SIZES = (16, 32, 48, 64, 128, 256)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    # Icon 107 holds an image of every size a desktop asks a window for; the
    # desktop entry's icons are the same pictures.
    with open(f"{root}/src/app/icon_107.inc", "w") as out:
        out.write("// Icon 107 of the program's module, one ARGB image a size: drawn by scripts/make-icon.py.\n")
        for size in SIZES:
            out.write(f"constexpr std::uint32_t kIcon{size}[] = {{\n")
            for row in draw(size):
                out.write(",".join(f"0x{p:08X}" for p in row) + ",\n")
            out.write("};\n")
        out.write("constexpr MODULE_ICON_IMAGE kIconImages[] = {\n")
        for size in SIZES:
            out.write(f"    {{{size}, {size}, kIcon{size}}},\n")
        out.write("};\n")
    for size in SIZES:
        with open(f"{root}/resources/icons/{size}x{size}/hills.png", "wb") as out:
            out.write(png(draw(size)))


main()
