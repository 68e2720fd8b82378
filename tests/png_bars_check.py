#!/usr/bin/env python3
"""Checks a screenshot of the report: for each (colour, result file) pair, the bars of that colour
must be there, one per listed value, left-aligned, with lengths proportional to the values.

Standard library only: the PNG (8-bit RGB or RGBA, not interlaced, as Chromium writes it) is
inflated with zlib and unfiltered row by row.
Usage: png_bars_check.py SCREENSHOT.png RRGGBB RESULT_FILE [RRGGBB RESULT_FILE ...]
"""
import struct
import sys
import zlib

MIN_BAR = 15      # shorter runs are legend swatches or dots, and bars too short to measure
TOLERANCE = 6     # per colour channel
SLACK = 2.0       # pixels a bar may differ from its expected length (anti-aliased ends)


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


def bars_of_colour(width, bpp, rows, rgb):
    """Bars as (top row, left x, length): vertical stacks of same-start horizontal runs."""
    bars = []
    for y, row in enumerate(rows):
        x = 0
        while x < width:
            start = x
            while x < width and all(abs(row[x * bpp + i] - rgb[i]) <= TOLERANCE for i in range(3)):
                x += 1
            if x - start >= MIN_BAR:
                last = bars[-1] if bars else None
                if last and last["bottom"] == y - 1 and abs(last["left"] - start) <= 1:
                    last["bottom"] = y
                    last["length"] = max(last["length"], x - start)
                else:
                    bars.append({"top": y, "bottom": y, "left": start, "length": x - start})
            x = max(x, start + 1)
    return bars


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
        bars = sorted(bars_of_colour(width, bpp, rows, rgb), key=lambda bar: bar["top"])
        if not bars or not values or values[0] <= 0:
            failures.append(f"#{colour}: no bar drawn for {result}")
            continue
        scale = bars[0]["length"] / values[0]
        expected = [v * scale for v in values if v * scale >= MIN_BAR + SLACK]
        lengths = [bar["length"] for bar in bars]
        print(f"#{colour}: {len(bars)} bars, lengths {lengths}")
        if len(bars) != len(expected):
            failures.append(f"#{colour}: {len(bars)} bars drawn, {len(expected)} expected")
            continue
        for i, (bar, want) in enumerate(zip(bars, expected)):
            if abs(bar["length"] - want) > SLACK or abs(bar["left"] - bars[0]["left"]) > 1:
                failures.append(f"#{colour}: bar {i + 1} is {bar['length']} px at x={bar['left']}, "
                                f"expected {want:.1f} px at x={bars[0]['left']}")
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
