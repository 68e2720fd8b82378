#!/usr/bin/env python3
"""Checks a screenshot of the report's dot plots: for each (colour, result file) pair, the dots of
that colour must be there, one per listed value, top to bottom in the file's order, each at the
position its value has on a linear axis, and spread over most of the plot's width, so that the
differences between the values show (an axis from zero would squeeze values that lie close
together into a few pixels).

Standard library only: the PNG (8-bit RGB or RGBA, not interlaced, as Chromium writes it) is
inflated with zlib and unfiltered row by row.
Usage: png_dots_check.py SCREENSHOT.png RRGGBB RESULT_FILE [RRGGBB RESULT_FILE ...]
"""
import struct
import sys
import zlib

DOT = (8, 12)     # width and height range of a plot dot in pixels (r = 5); the rank chart's
                  # dots (r = 3) are smaller
ROUND = (0.6, 0.9)  # share of its bounding box a disc covers (pi / 4); the legend squares cover 1
TOLERANCE = 40    # per colour channel: the anti-aliased rim counts too
SLACK = 1.5       # pixels a dot's centre may lie off its expected position
MIN_SPREAD = 150  # pixels between the dots of the highest and the lowest value, of a 218-px plot


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                sys.exit(f"{path}: unsupported PNG layout (depth {depth}, colour type {colour})")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = previous[x]
            c = previous[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, bpp, rows


def dots_of_colour(width, bpp, rows, rgb):
    """Dots as (centre x, centre y): round connected blobs of the colour, of a dot's size."""
    def matches(x, y):
        row = rows[y]
        return all(abs(row[x * bpp + i] - rgb[i]) <= TOLERANCE for i in range(3))

    seen, dots = set(), []
    for y in range(len(rows)):
        for x in range(width):
            if (x, y) in seen or not matches(x, y):
                continue
            blob, stack = [], [(x, y)]
            seen.add((x, y))
            while stack:
                px, py = stack.pop()
                blob.append((px, py))
                for nx, ny in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if 0 <= nx < width and 0 <= ny < len(rows) and (nx, ny) not in seen \
                            and matches(nx, ny):
                        seen.add((nx, ny))
                        stack.append((nx, ny))
            xs, ys = [p[0] for p in blob], [p[1] for p in blob]
            w, h = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
            if DOT[0] <= w <= DOT[1] and DOT[0] <= h <= DOT[1] and \
                    ROUND[0] <= len(blob) / (w * h) <= ROUND[1]:
                dots.append((sum(xs) / len(xs), sum(ys) / len(ys)))
    return sorted(dots, key=lambda dot: dot[1])


def values_of(path):
    values = []
    for line in open(path, "rb").read().split(b"\n"):
        if line.count(b"\t") >= 2:
            values.append(float(line.rsplit(b"\t", 1)[1]))
    return values


def main(argv):
    if len(argv) < 4 or len(argv) % 2:
        sys.exit(__doc__)
    width, bpp, rows = read_png(argv[1])
    failures = []
    for colour, result in zip(argv[2::2], argv[3::2]):
        rgb = bytes.fromhex(colour)
        values = values_of(result)
        dots = dots_of_colour(width, bpp, rows, rgb)
        print(f"#{colour}: {len(dots)} dots at x = {[round(x, 1) for x, _ in dots]}")
        if len(dots) != len(values) or len(values) < 2:
            failures.append(f"#{colour}: {len(dots)} dots drawn, {len(values)} values in {result}")
            continue
        # The axis through the dots of the highest and the lowest value; every other dot must lie
        # where its value puts it on that axis.
        high, low = values.index(max(values)), values.index(min(values))
        if max(values) == min(values):
            failures.append(f"#{colour}: all values are equal, nothing to check")
            continue
        scale = (dots[high][0] - dots[low][0]) / (values[high] - values[low])
        if dots[high][0] - dots[low][0] < MIN_SPREAD:
            failures.append(f"#{colour}: the dots span {dots[high][0] - dots[low][0]:.1f} px, "
                            f"less than {MIN_SPREAD} px: the differences do not show")
        for i, ((x, _), value) in enumerate(zip(dots, values)):
            want = dots[low][0] + (value - values[low]) * scale
            if abs(x - want) > SLACK:
                failures.append(f"#{colour}: dot {i + 1} ({value}) is at x={x:.1f}, "
                                f"expected {want:.1f}")
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
