#!/usr/bin/env python3
"""Renders the product's icon (packaging/qamrotix.svg) at build time, with
nothing but Python: a Windows .ico holding the usual sizes, or one PNG.

  make_icon.py SVG --ico OUT.ico
  make_icon.py SVG --png OUT.png --size 256

The icon is drawn from rectangles (rounded or not) and circles with a fill
colour and an opacity, and that is all this reads: any other element or
attribute stops the build, so a changed icon cannot come out wrong unseen.
Edges are anti-aliased by coverage over 4 sample rows per pixel.
"""
import argparse
import math
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]
SAMPLES = 4  # sample rows per pixel; across a row the coverage is exact
SVG = "{http://www.w3.org/2000/svg}"


def fail(message):
    sys.exit("make_icon: " + message)


def colour(text):
    if len(text) == 4 and text.startswith("#"):
        text = "#" + "".join(c * 2 for c in text[1:])
    if len(text) != 7 or not text.startswith("#"):
        fail("fill must be #rgb or #rrggbb, not " + text)
    return tuple(int(text[i:i + 2], 16) / 255 for i in (1, 3, 5))


def read_shapes(path):
    root = ET.parse(path).getroot()
    if root.tag != SVG + "svg":
        fail(path + " is not an SVG file")
    box = [float(v) for v in root.get("viewBox", "").split()]
    if len(box) != 4 or box[0] != 0 or box[1] != 0 or box[2] != box[3]:
        fail("the viewBox must be a square from 0,0")
    known = {
        "rect": {"x", "y", "width", "height", "rx", "fill", "opacity"},
        "circle": {"cx", "cy", "r", "fill", "opacity"},
    }
    shapes = []
    for element in root:
        kind = element.tag.replace(SVG, "")
        if kind not in known:
            fail("cannot draw <%s>" % kind)
        unknown = set(element.attrib) - known[kind]
        if unknown:
            fail("cannot draw <%s> with %s" % (kind, ", ".join(sorted(unknown))))

        def number(name, default=None):
            value = element.get(name, default)
            if value is None:
                fail("<%s> needs %s" % (kind, name))
            return float(value)

        fill = colour(element.get("fill", "#000000"))
        opacity = number("opacity", 1)
        if kind == "rect":
            shapes.append(("rect", number("x", 0), number("y", 0), number("width"), number("height"),
                           number("rx", 0), fill, opacity))
        else:
            shapes.append(("circle", number("cx"), number("cy"), number("r"), fill, opacity))
    return box[2], shapes


def span(shape, y):
    """The x interval the shape covers on the horizontal line y, or None."""
    if shape[0] == "circle":
        _, cx, cy, r = shape[:4]
        dy = y - cy
        if abs(dy) >= r:
            return None
        half = math.sqrt(r * r - dy * dy)
        return cx - half, cx + half
    _, x, top, width, height, rx = shape[:6]
    if y <= top or y >= top + height:
        return None
    rx = min(rx, width / 2, height / 2)
    inset = 0.0
    corner = max(top + rx - y, y - (top + height - rx), 0)
    if corner > 0:
        inset = rx - math.sqrt(rx * rx - corner * corner)
    return x + inset, x + width - inset


def render(view, shapes, size):
    """Premultiplied RGBA floats, row by row."""
    scale = size / view
    pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
    for shape in shapes:
        fill, opacity = shape[-2], shape[-1]
        coverage = [0.0] * (size * size)
        for row in range(size):
            for sample in range(SAMPLES):
                found = span(shape, (row + (sample + 0.5) / SAMPLES) / scale)
                if found is None:
                    continue
                left, right = found[0] * scale, found[1] * scale
                for column in range(max(0, int(left)), min(size, int(math.ceil(right)))):
                    covered = min(right, column + 1) - max(left, column)
                    if covered > 0:
                        coverage[row * size + column] += covered / SAMPLES
        for i, amount in enumerate(coverage):
            alpha = min(amount, 1.0) * opacity
            if alpha <= 0:
                continue
            pixel = pixels[i]
            for channel in range(3):
                pixel[channel] = fill[channel] * alpha + pixel[channel] * (1 - alpha)
            pixel[3] = alpha + pixel[3] * (1 - alpha)
    return pixels


def straight_bytes(pixel):
    """8-bit R, G, B, A from a premultiplied pixel."""
    alpha = pixel[3]
    if alpha <= 0:
        return 0, 0, 0, 0
    return tuple(round(min(1.0, c / alpha) * 255) for c in pixel[:3]) + (round(alpha * 255),)


def png(pixels, size):
    raw = bytearray()
    for row in range(size):
        raw.append(0)  # no filter
        for pixel in pixels[row * size:(row + 1) * size]:
            raw.extend(straight_bytes(pixel))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def dib(pixels, size):
    """An icon image as Windows XP reads it: 32-bit BGRA bottom-up and a
    blank AND mask (the alpha channel decides)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = bytearray()
    for row in reversed(range(size)):
        for pixel in pixels[row * size:(row + 1) * size]:
            r, g, b, a = straight_bytes(pixel)
            body.extend((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(body) + bytes(mask_row * size)


def ico(view, shapes):
    images = []
    for size in SIZES:
        pixels = render(view, shapes, size)
        # Large images as PNG keep the file small; Vista and later read them.
        images.append((size, png(pixels, size) if size >= 128 else dib(pixels, size)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("svg")
    parser.add_argument("--ico")
    parser.add_argument("--png")
    parser.add_argument("--size", type=int, default=256)
    args = parser.parse_args()
    view, shapes = read_shapes(args.svg)
    if args.ico:
        with open(args.ico, "wb") as out:
            out.write(ico(view, shapes))
    if args.png:
        with open(args.png, "wb") as out:
            out.write(png(render(view, shapes, args.size), args.size))


if __name__ == "__main__":
    main()
