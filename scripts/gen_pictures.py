#!/usr/bin/env python3
"""Draws the client's bitmaps into data/pictures/: the filter buttons, the
departure/destination switches of the side panel, the toolbar, the settings
menu and the board-bar buttons.  One theme: white and the light green
RGB(144,204,70) on the dark green RGB(62,129,78), or dark green on the
light grey of menus.  Plain Python, no imaging library: every picture is a
stack of shapes (point tests) sampled 4 x 4 per pixel and written as a
24-bit BMP.  The output is deterministic.

Usage: scripts/gen_pictures.py [output-folder]
"""
import math
import os
import struct
import sys

LIGHT = (144, 204, 70)
DARK = (62, 129, 78)
WHITE = (255, 255, 255)
GREY = (240, 240, 240)
PALE = (214, 236, 186)
SS = 4  # samples per pixel side


def write_bmp(path, w, h, pixels):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = pixels[y * w + x]
            line += bytes((b, g, r))
        line += b"\0" * (row - w * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def render(w, h, background, layers):
    """layers: [(test(x, y) -> bool, colour)], later layers on top."""
    out = []
    for py in range(h):
        for px in range(w):
            acc = [0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    c = background
                    for test, colour in layers:
                        if test(x, y):
                            c = colour
                    acc[0] += c[0]
                    acc[1] += c[1]
                    acc[2] += c[2]
            n = SS * SS
            out.append((round(acc[0] / n), round(acc[1] / n), round(acc[2] / n)))
    return out


# ---- shapes (coordinates in pixels of the picture) ----

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, t):
    return lambda x, y: (r - t) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, r):
    def test(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return test


def frame(x0, y0, x1, y1, t):
    inner = rect(x0 + t, y0 + t, x1 - t, y1 - t)
    outer = rect(x0, y0, x1, y1)
    return lambda x, y: outer(x, y) and not inner(x, y)


def line(x0, y0, x1, y1, t):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def test(x, y):
        u = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + u * dx, y0 + u * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (t / 2) ** 2
    return test


def polygon(points):
    def test(x, y):
        inside = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
        return inside
    return test


def union(*tests):
    return lambda x, y: any(t(x, y) for t in tests)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def scaled(test, s):
    """A shape drawn for a 24-pixel picture, used in a picture s times as big."""
    return lambda x, y: test(x / s, y / s)


# ---- glyphs on a 24 x 24 grid ----

def funnel():
    return polygon([(3, 4), (21, 4), (14, 12), (14, 20), (10, 22), (10, 12)])


def cross():
    return union(line(13, 13, 21, 21, 2.6), line(21, 13, 13, 21, 2.6))


def pin():
    return minus(union(disc(12, 9, 6.5), polygon([(6.5, 11), (17.5, 11), (12, 22)])), disc(12, 9, 2.6))


def flag():
    return union(rect(5, 3, 7, 22), polygon([(7, 3), (20, 6.5), (7, 11)]))


def magnifier():
    return union(ring(10, 10, 7, 2.4), line(15, 15, 21, 21, 3.2))


def document_plus():
    return union(minus(rounded(4, 2, 17, 22, 1.5), rounded(6, 4, 15, 20, 0.5)), line(8, 8, 13, 8, 1.6),
                 line(8, 12, 13, 12, 1.6), disc(17.5, 17.5, 5.5))


def plus_on_disc():
    return union(line(17.5, 14.5, 17.5, 20.5, 1.6), line(14.5, 17.5, 20.5, 17.5, 1.6))


def tray():
    return union(polygon([(2, 13), (8, 13), (9.5, 16), (14.5, 16), (16, 13), (22, 13), (22, 21), (2, 21)]),
                 line(12, 2, 12, 10, 2.4), polygon([(8, 8), (16, 8), (12, 12.5)]))


def handshake():
    return union(ring(9, 12, 6, 2), ring(15, 12, 6, 2))


def check():
    return union(line(8, 12.5, 11, 15.5, 2), line(11, 15.5, 16.5, 9.5, 2))


def star():
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = 10 if i % 2 == 0 else 4.2
        pts.append((12 + r * math.cos(a), 12.5 + r * math.sin(a)))
    return polygon(pts)


def clock():
    return union(ring(12, 12, 10, 2.2), line(12, 12, 12, 6, 2), line(12, 12, 16, 14, 2))


def gear():
    teeth = []
    for i in range(8):
        a = i * math.pi / 4
        teeth.append(line(12 + 7 * math.cos(a), 12 + 7 * math.sin(a), 12 + 10.5 * math.cos(a),
                          12 + 10.5 * math.sin(a), 3.4))
    return minus(union(disc(12, 12, 8), *teeth), disc(12, 12, 3.4))


def building():
    body = rect(5, 4, 19, 22)
    windows = [rect(8 + 4.5 * c, 7 + 4 * r, 10 + 4.5 * c, 9 + 4 * r) for c in range(3) for r in range(3)]
    return minus(body, union(*windows, rect(10.5, 18, 13.5, 22)))


def info():
    return minus(disc(12, 12, 10.5), union(disc(12, 7, 1.7), rect(10.6, 10, 13.4, 18)))


def question():
    return minus(disc(12, 12, 10.5),
                 union(minus(ring(12, 9.5, 4.5, 2.2), rect(6, 9.5, 11, 14)), rect(10.9, 12.5, 13.1, 15),
                       disc(12, 17.5, 1.5)))


def minimise():
    return rect(5, 16, 19, 19)


def maximise():
    return frame(4, 4, 20, 20, 2.4)


def power():
    return union(minus(ring(12, 13, 8.5, 2.4), polygon([(12, 13), (6, 1), (18, 1)])), line(12, 3, 12, 12, 2.4))


def person():
    return union(disc(12, 7.5, 4.5), polygon([(3.5, 22), (5, 15), (9, 13), (15, 13), (19, 15), (20.5, 22)]))


def people():
    return union(disc(8.5, 8, 3.6), polygon([(2, 20), (3.2, 14.5), (6, 13), (11, 13), (13.8, 14.5), (15, 20)]),
                 disc(16, 7, 3.2), polygon([(14, 12), (18.5, 12), (21, 13.5), (22, 18.5), (16, 18.5)]))


def bars():
    return union(rect(3, 13, 7, 21), rect(10, 8, 14, 21), rect(17, 3, 21, 21))


def key():
    return minus(union(disc(8, 12, 6), rect(12, 10.5, 22, 13.5), rect(17, 13.5, 19, 17), rect(20, 13.5, 22, 16)),
                 disc(7, 12, 2.2))


def up_arrow():
    return union(polygon([(12, 2), (21, 12), (15, 12), (15, 22), (9, 22), (9, 12), (3, 12)]))


def tags():
    return union(rounded(3, 4, 15, 10, 1.5), rounded(6, 11, 18, 17, 1.5), rounded(9, 18, 21, 23, 1.5))


def grid():
    return union(*[rect(3 + 7 * c, 3 + 7 * r, 8 + 7 * c, 8 + 7 * r) for c in range(3) for r in range(3)])


def palette_icon():
    return minus(disc(12, 12, 10), union(disc(8, 8, 2), disc(14, 7, 2), disc(17, 12, 2), disc(13, 17, 3)))


def megaphone():
    return union(polygon([(3, 9), (9, 9), (19, 3), (19, 21), (9, 15), (3, 15)]), rect(6, 15, 9, 21))


# ---- pictures ----

def icon(path, size, background, glyphs):
    s = size / 24.0
    layers = [(scaled(g, s), c) for g, c in glyphs]
    write_bmp(path, size, size, render(size, size, background, layers))


def badge(path, size, background, plate, glyphs):
    """A glyph on a rounded plate, for buttons on a light bar."""
    s = size / 24.0
    layers = [(scaled(rounded(0.5, 0.5, 23.5, 23.5, 4), s), plate)] + [(scaled(g, s), c) for g, c in glyphs]
    write_bmp(path, size, size, render(size, size, background, layers))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "pictures")
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    bar = (240, 240, 240)
    # Keyword filter: on, hot; cancel, hot.
    badge(p("guolv.bmp"), 24, bar, DARK, [(funnel(), WHITE)])
    badge(p("guolvhot.bmp"), 24, bar, LIGHT, [(funnel(), WHITE)])
    badge(p("quxiaoguolv.bmp"), 24, bar, DARK, [(funnel(), WHITE), (disc(17, 17, 6.5), DARK), (cross(), LIGHT)])
    badge(p("quxiaoguolvhot.bmp"), 24, bar, LIGHT, [(funnel(), WHITE), (disc(17, 17, 6.5), LIGHT), (cross(), DARK)])
    badge(p("sousuo.bmp"), 24, bar, DARK, [(magnifier(), WHITE)])
    # Side panel switches on the dark green panel: on = light plate.
    badge(p("chufadi_on.bmp"), 24, DARK, LIGHT, [(pin(), WHITE)])
    badge(p("chufadi_off.bmp"), 24, DARK, DARK, [(pin(), PALE)])
    badge(p("mudidi_on.bmp"), 24, DARK, LIGHT, [(flag(), WHITE)])
    badge(p("mudidi_off.bmp"), 24, DARK, DARK, [(flag(), PALE)])
    # Beside the board bar.
    badge(p("fabu.bmp"), 24, bar, DARK, [(document_plus(), WHITE), (plus_on_disc(), DARK)])
    badge(p("haoyou.bmp"), 24, bar, DARK, [(people(), WHITE)])
    # The friends window's tab buttons, on white: on = light plate.
    white = (255, 255, 255)
    for name, glyph in (("haoyou", people()), ("zuijinlianxiren", clock()), ("chaxunhaoyou", magnifier())):
        badge(p(name + "_on.bmp"), 24, white, LIGHT, [(glyph, WHITE)])
        badge(p(name + "_off.bmp"), 24, white, DARK, [(glyph, PALE)])
    # Toolbar, on the dark green title bar.
    tools = {
        "wodefabu.bmp": [(document_plus(), WHITE), (plus_on_disc(), DARK)],
        "wodejieshou.bmp": [(tray(), WHITE)],
        "wodechengjiao.bmp": [(handshake(), WHITE), (check(), LIGHT)],
        "wodeshoucang.bmp": [(star(), LIGHT)],
        "lishixinxi.bmp": [(clock(), WHITE)],
        "xitongshezhi.bmp": [(gear(), WHITE)],
        "qiyeku.bmp": [(building(), WHITE)],
        "guanyu.bmp": [(info(), WHITE)],
        "bangzhu.bmp": [(question(), WHITE)],
        "zuixiaohua.bmp": [(minimise(), WHITE)],
        "zuidahua.bmp": [(maximise(), WHITE)],
        "tuichu.bmp": [(power(), LIGHT)],
    }
    for name, glyphs in tools.items():
        icon(p(name), 24, DARK, glyphs)
    # Settings menu, on the menu's light grey.
    menu = {
        "yanse.bmp": palette_icon(), "mima.bmp": key(), "ziliao.bmp": person(), "shengji.bmp": up_arrow(),
        "huiyuan.bmp": people(), "tongji.bmp": bars(), "leixing.bmp": tags(), "bankuai.bmp": grid(),
        "chufadiguanli.bmp": pin(), "mudidiguanli.bmp": flag(), "guanggao.bmp": megaphone(),
    }
    for name, glyph in menu.items():
        icon(p(name), 16, GREY, [(glyph, DARK)])


if __name__ == "__main__":
    main()
