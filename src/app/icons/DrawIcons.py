#!/usr/bin/env python3
"""Draws the editor's icon list and the left-column button pictures as PNG files.

Run from anywhere: python3 DrawIcons.py writes NN.png (16 x 16, the shared icon
list, NN = index used by the menus and the toolbar) and Open48.png, Save48.png,
Print48.png, and the program's icon ProgramNN.png at every hicolor size, next to
this script. Only the standard library is used, so the pictures can be redrawn on
any machine; the PNGs are kept in the repository.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUB = 4  # supersampling per axis


def rgba(hex_text, alpha=255):
    v = int(hex_text, 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255, alpha)


# Shapes are coverage tests in a 16-unit design space, scaled to the output size.
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1, a0=0.0, a1=360.0):
    """Annulus between radii r0 and r1, limited to angles a0..a1 (degrees, y down)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if not (r0 <= d <= r1):
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
        lo, hi = a0 % 360.0, a1 % 360.0
        if a1 - a0 >= 360.0:
            return True
        return lo <= a <= hi if lo <= hi else (a >= lo or a <= hi)
    return inside


def polygon(*points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            xa, ya = points[i]
            xb, yb = points[(i + 1) % n]
            if (ya > y) != (yb > y):
                if x < xa + (y - ya) * (xb - xa) / (yb - ya):
                    result = not result
        return result
    return inside


def line(xa, ya, xb, yb, width):
    half = width / 2.0

    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        length2 = dx * dx + dy * dy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / length2))
        return math.hypot(x - (xa + t * dx), y - (ya + t * dy)) <= half
    return inside


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def mirrored(layers):
    """The same drawing flipped left to right."""
    return [((lambda shape: lambda x, y: shape(16 - x, y))(shape), colour) for shape, colour in layers]


def render(layers, size):
    scale = 16.0 / size
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SUB):
                for sx in range(SUB):
                    x = (px + (sx + 0.5) / SUB) * scale
                    y = (py + (sy + 0.5) / SUB) * scale
                    c = [0.0, 0.0, 0.0, 0.0]
                    for shape, colour in layers:
                        if shape(x, y):
                            a = colour[3] / 255.0
                            for k in range(3):
                                c[k] = colour[k] * a + c[k] * (1 - a)
                            c[3] = a + c[3] * (1 - a)
                    for k in range(4):
                        acc[k] += c[k]
            n = SUB * SUB
            alpha = acc[3] / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(acc[k] / n / alpha)) for k in range(3)) + (int(round(alpha * 255)),))
        pixels.append(row)
    return pixels


def write_png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


OUTLINE = rgba("3a3a3a")
WHITE = rgba("ffffff")
BLUE = rgba("2f6fc9")
DARK_BLUE = rgba("1d4a8c")
GREEN = rgba("3c9a3c")
RED = rgba("cc3333")
YELLOW = rgba("f2c94c")
FOLDER = rgba("e8b64a")
FOLDER_DARK = rgba("b7862a")
GREY = rgba("9a9a9a")
LIGHT_GREY = rgba("dcdcdc")


def framed(shape_outer, shape_inner, edge, fill):
    return [(shape_outer, edge), (shape_inner, fill)]


def icon_open():
    return [
        (polygon((1, 3), (6, 3), (7.5, 4.5), (14, 4.5), (14, 13), (1, 13)), FOLDER_DARK),
        (polygon((2, 4), (5.6, 4), (7, 5.5), (13, 5.5), (13, 12), (2, 12)), FOLDER),
        (polygon((3.5, 7), (15.5, 7), (13.5, 13), (1, 13)), FOLDER_DARK),
        (polygon((4.2, 8), (14.2, 8), (12.8, 12), (2.3, 12)), rgba("f6d27a")),
    ]


def icon_save():
    return [
        (round_rect(1, 1, 15, 15, 1.2), DARK_BLUE),
        (rect(2, 2, 14, 14), BLUE),
        (rect(4, 2, 12, 7), WHITE),
        (rect(5, 3, 11, 3.8), LIGHT_GREY),
        (rect(5, 4.6, 11, 5.4), LIGHT_GREY),
        (rect(4.5, 9, 11.5, 14), DARK_BLUE),
        (rect(8.5, 10, 10.3, 13), LIGHT_GREY),
    ]


def icon_print():
    return [
        (rect(4, 1, 12, 6), OUTLINE),
        (rect(5, 2, 11, 6), WHITE),
        (round_rect(1, 5, 15, 12, 1.2), OUTLINE),
        (rect(2, 6, 14, 11), GREY),
        (circle(12, 7.5, 0.8), GREEN),
        (rect(4, 9, 12, 15), OUTLINE),
        (rect(5, 10, 11, 14), WHITE),
        (rect(6, 11, 10, 11.7), GREY),
        (rect(6, 12.5, 10, 13.2), GREY),
    ]


def icon_palette():
    return [
        (minus(circle(8, 8, 7), circle(10.5, 10.5, 2.4)), rgba("8a6a3a")),
        (minus(circle(8, 8, 6), circle(10.5, 10.5, 3.4)), rgba("e7c998")),
        (circle(5, 6, 1.4), RED),
        (circle(8, 4, 1.4), YELLOW),
        (circle(11.5, 6, 1.4), GREEN),
        (circle(4.8, 10, 1.4), BLUE),
    ]


def icon_refresh():
    return [
        (ring(8, 8, 3.6, 5.6, 200, 340), GREEN),
        (polygon((12.8, 2.5), (14.5, 8), (9.2, 6.6)), GREEN),
        (ring(8, 8, 3.6, 5.6, 20, 160), GREEN),
        (polygon((3.2, 13.5), (1.5, 8), (6.8, 9.4)), GREEN),
    ]


def icon_undo():
    return [
        (ring(9, 9.5, 3.5, 5.7, 200, 450), BLUE),
        (polygon((0.8, 7.5), (7, 2.8), (7, 12.2)), BLUE),
    ]


def icon_redo():
    return mirrored(icon_undo())


def icon_picture():
    return [
        (rect(1, 2, 15, 14), OUTLINE),
        (rect(2, 3, 14, 13), rgba("bfe3ff")),
        (circle(11, 6, 1.6), YELLOW),
        (polygon((2, 13), (6.5, 7), (10, 11), (11.5, 9.5), (14, 13)), GREEN),
    ]


def icon_brush():
    return [
        (line(13.5, 2.5, 7, 9, 2.4), rgba("8a5a2a")),
        (polygon((7.5, 7.5), (9.5, 9.5), (6, 13.5), (2, 14.5), (3, 10.5)), RED),
    ]


def icon_zoom():
    return [
        (line(10, 10, 14.5, 14.5, 2.6), OUTLINE),
        (circle(6.5, 6.5, 5.2), OUTLINE),
        (circle(6.5, 6.5, 4), rgba("d8ecff")),
        (rect(4, 6, 9, 7), BLUE),
        (rect(6, 4, 7, 9), BLUE),
    ]


def icon_colours():
    return [
        (circle(6, 6, 4.3), rgba("ff4040", 210)),
        (circle(10, 6, 4.3), rgba("40c040", 210)),
        (circle(8, 10, 4.3), rgba("4060ff", 210)),
    ]


def icon_settings():
    teeth = []
    for k in range(8):
        a = math.radians(k * 45)
        teeth.append((line(8 + 4.5 * math.cos(a), 8 + 4.5 * math.sin(a),
                           8 + 6.8 * math.cos(a), 8 + 6.8 * math.sin(a), 2.4), GREY))
    hole = circle(8, 8, 2.2)
    return [(minus(shape, hole), colour) for shape, colour in teeth] + [(minus(circle(8, 8, 5), hole), GREY)]


def question_mark(colour):
    return [
        (ring(8, 6, 1.6, 3.2, 180, 400), colour),
        (line(9.6, 8.2, 8, 9.2, 1.6), colour),
        (rect(7.2, 9, 8.8, 10.6), colour),
        (circle(8, 12.5, 1), colour),
    ]


def icon_help():
    return [(circle(8, 8, 7.3), DARK_BLUE), (circle(8, 8, 6.3), BLUE)] + question_mark(WHITE)


def icon_about():
    return [
        (circle(8, 8, 7.3), DARK_BLUE),
        (circle(8, 8, 6.3), rgba("4a8ad9")),
        (circle(8, 4.5, 1.2), WHITE),
        (rect(7, 6.8, 9, 12), WHITE),
        (rect(6, 11.5, 10, 12.5), WHITE),
        (rect(6, 6.8, 8, 7.8), WHITE),
    ]


def icon_book():
    return [
        (round_rect(2, 1, 14, 15, 1), DARK_BLUE),
        (rect(3.5, 2, 13, 14), BLUE),
        (rect(4.5, 12, 13, 14), WHITE),
        (rect(6, 4, 11.5, 5), WHITE),
        (rect(6, 6, 10, 7), WHITE),
    ]


def icon_exit():
    return [
        (rect(2, 1, 10, 15), rgba("8a5a2a")),
        (rect(3, 2, 9, 14), rgba("c98d4e")),
        (circle(7.5, 8.5, 0.8), YELLOW),
        (line(8.5, 8, 14, 8, 2), RED),
        (polygon((15.5, 8), (12, 4.5), (12, 11.5)), RED),
    ]


def icon_site():
    return [
        (circle(8, 8, 7.2), DARK_BLUE),
        (circle(8, 8, 6.2), rgba("5aa0e6")),
        (polygon((4, 4), (7, 3.5), (8, 6), (6, 8.5), (6.5, 11), (4, 11), (2.5, 7.5)), GREEN),
        (polygon((10, 5), (12.8, 6), (13.5, 9.5), (11, 12), (9.5, 9)), GREEN),
    ]


def icon_mail():
    return [
        (rect(1, 3, 15, 13), OUTLINE),
        (rect(2, 4, 14, 12), rgba("fff6d8")),
        (line(2, 4.5, 8, 9, 1.1), OUTLINE),
        (line(14, 4.5, 8, 9, 1.1), OUTLINE),
    ]


def icon_update():
    return [
        (circle(8, 8, 7.2), rgba("2d7d2d")),
        (circle(8, 8, 6.2), GREEN),
        (rect(6.8, 3, 9.2, 8.5), WHITE),
        (polygon((4, 8), (12, 8), (8, 12.5)), WHITE),
    ]


ICONS = {
    0: icon_open,
    1: icon_save,
    2: icon_print,
    3: icon_palette,
    4: icon_refresh,
    5: icon_undo,
    6: icon_picture,
    7: icon_brush,
    8: icon_zoom,
    9: icon_colours,
    10: icon_settings,
    11: icon_help,
    12: icon_about,
    13: icon_book,
    14: icon_exit,
    15: icon_site,
    16: icon_mail,
    17: icon_update,
    18: icon_redo,
}

LARGE = {"Open48": icon_open, "Save48": icon_save, "Print48": icon_print}


def icon_program():
    """The program's own icon, the about box's logo squared: a photo of a sunny
    landscape in a frame."""
    return [
        (round_rect(0.5, 1.5, 15.5, 14.5, 1.4), rgba("1f3f7f")),
        (round_rect(1.3, 2.3, 14.7, 13.7, 0.8), rgba("7fb8f0")),
        (rect(1.3, 7, 14.7, 13.7), rgba("b8d8f8")),
        (circle(11.2, 5.6, 1.9), rgba("ffc820")),
        (polygon((1.3, 13.7), (5.8, 7.2), (8.6, 10.6), (10.6, 8.6), (14.7, 13.7)), rgba("2e8b3e")),
    ]


# The sizes a desktop's hicolor theme looks for.
PROGRAM_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def main():
    for index, draw in ICONS.items():
        write_png(os.path.join(HERE, "%02d.png" % index), render(draw(), 16))
    for name, draw in LARGE.items():
        write_png(os.path.join(HERE, name + ".png"), render(draw(), 48))
    for size in PROGRAM_SIZES:
        write_png(os.path.join(HERE, "Program%d.png" % size), render(icon_program(), size))


if __name__ == "__main__":
    main()
