#!/usr/bin/env python3
"""Writes the bottom-right SIZE x SIZE pixels of the drawn area of an Xvfb frame buffer (XWD, 32 bits
per pixel) as a PNG: the stand-alone window draws the pedal editor below JUCE's notice bar.

    xwd_to_png.py FRAME_BUFFER OUT.png SIZE
"""
import struct
import sys
import zlib


def read_frame(path):
    data = open(path, 'rb').read()
    header = struct.unpack('>25I', data[:100])
    header_size, width, height, bits_per_pixel, bytes_per_line, colours = (
        header[0], header[4], header[5], header[11], header[12], header[19])
    if bits_per_pixel != 32:
        sys.exit(f'{path}: {bits_per_pixel} bits per pixel, expected 32')
    pixels = data[header_size + 12 * colours:]
    return width, height, [pixels[y * bytes_per_line:y * bytes_per_line + 4 * width] for y in range(height)]


def drawn_area(width, height, rows):
    """The bounds of the pixels that are not the empty screen's black."""
    xs, ys = [], []
    for y, row in enumerate(rows):
        lit = [x for x in range(width) if row[4 * x] or row[4 * x + 1] or row[4 * x + 2]]
        if lit:
            xs += [lit[0], lit[-1]]
            ys.append(y)
    if not ys:
        sys.exit('the screen is empty')
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def write_png(path, rows, left, top, size):
    raw = bytearray()
    for row in rows[top:top + size]:
        raw.append(0)
        for x in range(left, left + size):
            blue, green, red = row[4 * x], row[4 * x + 1], row[4 * x + 2]
            raw += bytes((red, green, blue))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0))
                  + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    size = int(sys.argv[3])
    width, height, rows = read_frame(sys.argv[1])
    left, top, right, bottom = drawn_area(width, height, rows)
    if right - left != size or bottom - top < size:
        sys.exit(f'drawn area {right - left} x {bottom - top}, expected {size} wide and at least {size} high')
    write_png(sys.argv[2], rows, left, bottom - size, size)


main()
