#!/usr/bin/env python3
"""Generates FuzzMarlin's icon font, resources/fonts/FuzzMarlinIcons.ttf (TrueType, 2048 units per em).

Every icon is drawn on a 24 x 24 grid (y down, like SVG) from simple shapes given as signed distance functions:
discs, rings, strokes, boxes and polygons, joined, cut and intersected. Each glyph's outline is traced from its
distance field with marching squares and simplified, so overlapping shapes join cleanly and cut-outs become real
holes. Every glyph is as wide as the line is tall (2048 units) and centred in the line box, so text layout centres
it both ways.

    gen_icon_font.py [OUTPUT.ttf]

Standard library only.
"""

import math
import os
import struct
import sys
import time

UNITS = 2048
ASCENT = 1792
DESCENT = 256            # below the baseline
ICON_BOX = 1640          # the 24-unit grid maps onto this many font units
GRID = 24.0
SCALE = ICON_BOX / GRID
CENTRE_X = UNITS / 2
CENTRE_Y = (ASCENT - DESCENT) / 2   # middle of the line box above the baseline
SAMPLES_PER_UNIT = 7                # distance-field samples per grid unit
FAMILY = "FuzzMarlin Icons"

# ---------------------------------------------------------------------------------------------------------------
# Shapes: each is a function (x, y) -> signed distance in grid units, negative inside.


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2


def _seg_dist(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / l2))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def seg(ax, ay, bx, by, w):
    """A stroke with round ends."""
    return lambda x, y: _seg_dist(x, y, ax, ay, bx, by) - w / 2


def polyline(points, w):
    pairs = list(zip(points, points[1:]))
    return lambda x, y: min(_seg_dist(x, y, a[0], a[1], b[0], b[1]) for a, b in pairs) - w / 2


def box(x0, y0, w, h, r=0.0):
    """Filled rectangle with corner radius r."""
    cx, cy, hx, hy = x0 + w / 2, y0 + h / 2, w / 2 - r, h / 2 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return f


def outline(shape, w):
    """The edge of a shape as a stroke of width w centred on it."""
    return lambda x, y: abs(shape(x, y)) - w / 2


def frame(x0, y0, w, h, r, sw):
    return outline(box(x0, y0, w, h, r), sw)


def polygon(points):
    n = len(points)

    def f(x, y):
        d = min(_seg_dist(x, y, points[i][0], points[i][1], points[(i + 1) % n][0], points[(i + 1) % n][1])
                for i in range(n))
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return -d if inside else d
    return f


def rounded(shape, r):
    return lambda x, y: shape(x, y) - r


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def cut(shape, *holes):
    return lambda x, y: max(shape(x, y), -min(h(x, y) for h in holes))


def intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


def arc(cx, cy, r, a0, a1, w):
    """Stroke along a circle from angle a0 to a1 (degrees, 0 = right, clockwise on screen), round ends."""
    a0r, a1r = math.radians(a0), math.radians(a1)
    span = (a1r - a0r) % (2 * math.pi)
    ends = [(cx + r * math.cos(a0r), cy + r * math.sin(a0r)), (cx + r * math.cos(a1r), cy + r * math.sin(a1r))]

    def f(x, y):
        a = math.atan2(y - cy, x - cx)
        if (a - a0r) % (2 * math.pi) <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - w / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - w / 2
    return f


def arrow_head(tx, ty, angle, length=5.0, width=5.5):
    """A filled, slightly rounded triangle whose tip is at (tx, ty) pointing along angle (degrees)."""
    a = math.radians(angle)
    ux, uy = math.cos(a), math.sin(a)
    bx, by = tx - ux * length, ty - uy * length
    px, py = -uy * width / 2, ux * width / 2
    return rounded(polygon([(tx - ux * 0.5, ty - uy * 0.5), (bx + px, by + py), (bx - px, by - py)]), 0.5)


def arc_arrow(cx, cy, r, a0, a1, w, head_at_end=True, head=4.6):
    """Arc stroke with an arrow head at its end (or start), pointing along the direction of travel."""
    stroke = arc(cx, cy, r, a0, a1, w)
    if head_at_end:
        a = math.radians(a1)
        tangent = a1 + 90
    else:
        a = math.radians(a0)
        tangent = a0 - 90
    tx, ty = cx + r * math.cos(a), cy + r * math.sin(a)
    tip = (tx + math.cos(math.radians(tangent)) * head * 0.55, ty + math.sin(math.radians(tangent)) * head * 0.55)
    return union(stroke, arrow_head(tip[0], tip[1], tangent, head, head * 1.15))


def line_arrow(ax, ay, bx, by, w, head=5.0):
    angle = math.degrees(math.atan2(by - ay, bx - ax))
    a = math.radians(angle)
    return union(seg(ax, ay, bx - math.cos(a) * head * 0.6, by - math.sin(a) * head * 0.6, w),
                 arrow_head(bx, by, angle, head, head * 1.1))


def corner_arrow(ax, ay, bx, by, w, arm=6.0):
    """Straight arrow from a to b whose head is an open corner (two strokes) at b."""
    a = math.atan2(by - ay, bx - ax)
    back = a + math.pi
    p1 = (bx + arm * math.cos(back + math.pi / 4), by + arm * math.sin(back + math.pi / 4))
    p2 = (bx + arm * math.cos(back - math.pi / 4), by + arm * math.sin(back - math.pi / 4))
    return union(seg(ax, ay, bx, by, w), polyline([p1, (bx, by), p2], w))


def translate(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


def scale_about(shape, s, cx=12.0, cy=12.0):
    return lambda x, y: shape(cx + (x - cx) / s, cy + (y - cy) / s) * s


def rotate(shape, degrees, cx=12.0, cy=12.0):
    a = math.radians(-degrees)
    c, s = math.cos(a), math.sin(a)
    return lambda x, y: shape(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c)


# ---------------------------------------------------------------------------------------------------------------
# Letters and figures made of strokes.

def letter_a(x0, y0, h, w):
    width = h * 0.78
    return union(polyline([(x0, y0 + h), (x0 + width / 2, y0), (x0 + width, y0 + h)], w),
                 seg(x0 + width * 0.2, y0 + h * 0.66, x0 + width * 0.8, y0 + h * 0.66, w))


def letter_b(x0, y0, h, w):
    r1, r2 = h * 0.235, h * 0.265
    xm = x0 + h * 0.32
    return union(seg(x0, y0, x0, y0 + h, w),
                 seg(x0, y0, xm, y0, w),
                 arc(xm, y0 + r1, r1, -90, 90, w),
                 seg(x0, y0 + 2 * r1, xm + 0.3, y0 + 2 * r1, w),
                 arc(xm + 0.3, y0 + 2 * r1 + r2, r2, -90, 90, w),
                 seg(x0, y0 + h, xm + 0.3, y0 + h, w))


SEGMENTS = {  # seven-segment figures: a b c d e f g
    0: "abcdef", 1: "bc", 2: "abdeg", 3: "abcdg", 4: "bcfg", 5: "acdfg", 6: "acdefg", 7: "abc", 8: "abcdefg",
    9: "abcdfg",
}


def hex_segment(ax, ay, bx, by, half):
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    nx, ny = -uy * half, ux * half
    tx, ty = ux * half, uy * half
    return polygon([(ax, ay), (ax + tx + nx, ay + ty + ny), (bx - tx + nx, by - ty + ny), (bx, by),
                    (bx - tx - nx, by - ty - ny), (ax + tx - nx, ay + ty - ny)])


def seven_segment(digit):
    left, right, top, mid, bottom, gap, half = 6.5, 17.5, 2.5, 12.0, 21.5, 0.7, 1.45
    parts = {
        "a": (left + gap, top, right - gap, top),
        "b": (right, top + gap, right, mid - gap),
        "c": (right, mid + gap, right, bottom - gap),
        "d": (left + gap, bottom, right - gap, bottom),
        "e": (left, mid + gap, left, bottom - gap),
        "f": (left, top + gap, left, mid - gap),
        "g": (left + gap, mid, right - gap, mid),
    }
    shapes = [hex_segment(*parts[s], half) for s in SEGMENTS[digit]]
    # Slight italic slant, as on a real display.
    return rotate(union(*shapes), 0) if False else skew(union(*shapes), 0.08)


def skew(shape, k):
    return lambda x, y: shape(x + (y - 12.0) * k, y)


# ---------------------------------------------------------------------------------------------------------------
# The icons.

def floppy(x0, y0, s):
    body = box(x0, y0, s, s, s * 0.12)
    label = box(x0 + s * 0.2, y0 + s * 0.56, s * 0.6, s * 0.44 + 1, s * 0.05)
    shutter = box(x0 + s * 0.25, y0 - 1, s * 0.5, s * 0.33 + 1, s * 0.04)
    slot = box(x0 + s * 0.56, y0 + s * 0.06, s * 0.1, s * 0.2)
    return union(cut(body, label, shutter), slot)


def magnifier(extra=None):
    shapes = [ring(10, 10, 6.3, 2.4), seg(14.6, 14.6, 20.5, 20.5, 3.2)]
    if extra:
        shapes.append(extra)
    return union(*shapes)


def gear():
    teeth = [rotate(box(10.4, 1.8, 3.2, 5, 0.6), a) for a in range(0, 360, 45)]
    return cut(union(disc(12, 12, 7.4), *teeth), disc(12, 12, 3.2))


def clock_hands(cx, cy, r):
    return union(seg(cx, cy, cx, cy - r * 0.62, 1.8), seg(cx, cy, cx + r * 0.45, cy + r * 0.2, 1.8))


def folder_closed():
    back = rounded(polygon([(2.5, 4.5), (9, 4.5), (11, 6.8), (21.5, 6.8), (21.5, 19.5), (2.5, 19.5)]), 0.7)
    return cut(back, seg(1, 9.6, 23, 9.6, 1.3))


def folder_open_filled():
    back = rounded(polygon([(2.5, 4.5), (9, 4.5), (11, 6.8), (19.5, 6.8), (19.5, 9.5), (6.5, 9.5), (2.5, 17)]), 0.6)
    front = rounded(polygon([(6.8, 11), (22.8, 11), (18.8, 19.5), (2.8, 19.5)]), 0.6)
    return union(back, front)


def folder_open_outline():
    back = polyline([(6, 9.8), (19.5, 9.8), (19.5, 6.8), (11, 6.8), (9, 4.5), (2.5, 4.5), (2.5, 19.5)], 1.8)
    front = outline(polygon([(6.8, 9.8), (22.5, 9.8), (18.8, 19.5), (2.5, 19.5)]), 1.8)
    return union(back, front)


def page(x0, y0, w, h, fold=4.0):
    return polygon([(x0, y0), (x0 + w - fold, y0), (x0 + w, y0 + fold), (x0 + w, y0 + h), (x0, y0 + h)])


def letters_with_arrow(first, second):
    left = first(2.0, 7.0, 10.0, 1.8)
    right = second(15.0, 7.0, 10.0, 1.8)
    return union(left, right, line_arrow(9.6, 12.0, 14.6, 12.0, 1.6, 3.4)) if False else union(
        left, right, seg(8.6, 4.0, 15.4, 4.0, 1.5), arrow_head(17.2, 4.0, 0, 2.8, 3.6))


def speaker():
    cone = rounded(polygon([(3, 9.2), (7, 9.2), (11.5, 5), (11.5, 19), (7, 14.8), (3, 14.8)]), 0.5)
    return union(cone, arc(11.5, 12, 4.2, -45, 45, 1.8), arc(11.5, 12, 7.8, -50, 50, 1.8))


ICONS = {}


def icon(code):
    def register(fn):
        ICONS[code] = fn
        return fn
    return register


@icon(0x21)
def main_menu():
    return union(seg(4, 6.5, 20, 6.5, 2.4), seg(4, 12, 20, 12, 2.4), seg(4, 17.5, 20, 17.5, 2.4))


ICONS[0xAD] = main_menu


@icon(0x22)
def more_horizontal():
    return union(disc(5.5, 12, 2.1), disc(12, 12, 2.1), disc(18.5, 12, 2.1))


@icon(0x23)
def more_vertical():
    return union(disc(12, 5.5, 2.1), disc(12, 12, 2.1), disc(12, 18.5, 2.1))


@icon(0x24)
def clear_text():
    tag = rounded(polygon([(2.5, 12), (8.2, 5.5), (21.5, 5.5), (21.5, 18.5), (8.2, 18.5)]), 0.8)
    return cut(tag, seg(12.2, 9, 18.2, 15, 1.9), seg(18.2, 9, 12.2, 15, 1.9))


@icon(0x25)
def comment():
    return union(box(2.5, 3.5, 19, 13.5, 3), polygon([(6, 15), (6.5, 21.5), (12, 16)]))


@icon(0x26)
def document():
    return union(outline(page(5, 2.5, 14, 19, 5), 1.8), polyline([(14, 2.5), (14, 7.5), (19, 7.5)], 1.8),
                 seg(8.5, 12, 15.5, 12, 1.5), seg(8.5, 15.5, 15.5, 15.5, 1.5))


@icon(0x27)
def folder_open():
    return folder_open_filled()


@icon(0x28)
def save():
    return floppy(3, 3, 18)


@icon(0x29)
def save_as():
    return union(floppy(5.5, 2, 13), polyline([(3, 16.5), (3, 21), (21, 21), (21, 16.5)], 2))


@icon(0x2A)
def clock_log():
    paper = union(frame(3, 3, 12, 17, 1.5, 1.6), seg(6, 7.5, 12, 7.5, 1.4), seg(6, 11, 10, 11, 1.4))
    clock = cut(disc(16, 15.5, 6.3), seg(16, 15.5, 16, 12, 1.4), seg(16, 15.5, 18.5, 16.8, 1.4))
    return union(cut(paper, disc(16, 15.5, 7.6)), clock)


@icon(0x2B)
def settings():
    return gear()


@icon(0x2C)
def computer_transfer():
    tower = cut(box(2, 4, 7, 16, 1.2), seg(4, 7.5, 7, 7.5, 1.2), disc(5.5, 16, 1))
    monitor = union(frame(12.5, 4.5, 10, 8, 1, 1.7), seg(17.5, 12.5, 17.5, 15.5, 1.7), seg(15, 16, 20, 16, 1.7))
    return union(tower, monitor, line_arrow(10, 18.7, 20.5, 18.7, 1.5, 3))


@icon(0x2D)
def info_outline():
    return union(ring(12, 12, 9.6, 1.8), disc(12, 7.4, 1.35), seg(12, 10.8, 12, 17, 2.3))


@icon(0x2E)
def info():
    return cut(disc(12, 12, 10.3), disc(12, 7.3, 1.45), seg(12, 10.8, 12, 17.2, 2.5))


@icon(0x2F)
def close_window():
    return union(frame(3, 4, 18, 16, 2, 1.8), seg(3, 8.3, 21, 8.3, 1.6),
                 cut(box(13, 10.5, 8, 9.5), box(13.9, 11.4, 6.2, 7.7)) if False else union(
                     seg(13.5, 11.5, 18, 16.5, 1.7), seg(18, 11.5, 13.5, 16.5, 1.7)))


@icon(0x30)
def move_frame():
    solid = frame(2.5, 2.5, 13, 13, 1.5, 1.8)
    dashes = []
    x0, y0, s = 8.5, 8.5, 13
    for i in range(4):
        t0, t1 = i * 3.4 + 0.3, i * 3.4 + 2.0
        dashes += [seg(x0 + t0, y0 + s, x0 + t1, y0 + s, 1.6), seg(x0 + s, y0 + t0, x0 + s, y0 + t1, 1.6)]
    dashes += [seg(x0, 16.5, x0, y0 + s - 0.3, 1.6), seg(16.5, y0, x0 + s - 0.3, y0, 1.6)]
    return union(solid, *dashes)


@icon(0x31)
def paste():
    board = cut(box(4, 4, 16, 18, 2), box(6.5, 7.5, 11, 12, 0.8))
    clip = box(8.5, 2, 7, 4, 1.2)
    return union(board, clip, seg(9, 12, 15, 12, 1.4), seg(9, 15.5, 15, 15.5, 1.4))


@icon(0x32)
def duplicate():
    back = polyline([(3, 15.5), (3, 3), (15.5, 3)], 1.8)
    front = cut(box(7, 7, 14.5, 14.5, 1.8), seg(14.25, 10.5, 14.25, 18, 1.8), seg(10.5, 14.25, 18, 14.25, 1.8))
    return union(back, front)


@icon(0x33)
def cut_icon():
    return union(ring(6.8, 17.5, 3.2, 1.8), ring(17.2, 17.5, 3.2, 1.8),
                 seg(8.8, 15, 17, 3, 1.9), seg(15.2, 15, 7, 3, 1.9))


@icon(0x34)
def close():
    return union(seg(5.5, 5.5, 18.5, 18.5, 2.4), seg(18.5, 5.5, 5.5, 18.5, 2.4))


@icon(0x35)
def add():
    return union(seg(12, 4, 12, 20, 2.4), seg(4, 12, 20, 12, 2.4))


@icon(0x36)
def undo():
    return union(seg(7, 8.5, 14, 8.5, 2.3), arc(14, 13.5, 5, -90, 90, 2.3), seg(14, 18.5, 8, 18.5, 2.3),
                 arrow_head(2.8, 8.5, 180, 5.2, 7))


@icon(0x37)
def redo():
    return union(seg(17, 8.5, 10, 8.5, 2.3), arc(10, 13.5, 5, 90, 270, 2.3), seg(10, 18.5, 16, 18.5, 2.3),
                 arrow_head(21.2, 8.5, 0, 5.2, 7))


@icon(0x38)
def double_bar():
    return union(seg(4, 9, 20, 9, 2.4), seg(4, 15, 20, 15, 2.4))


@icon(0x39)
def reset_to_defaults():
    return union(frame(2, 2, 20, 20, 3, 1.7),
                 arc_arrow(12, 12, 5.2, 200, 330, 1.8, True, 3.6), arc_arrow(12, 12, 5.2, 20, 150, 1.8, True, 3.6))


@icon(0x3A)
def revert():
    return arc_arrow(12, 12.5, 7.5, 320, 200, 2.3, False, 5.2)


@icon(0x3B)
def previous():
    return polyline([(15, 4.5), (7.8, 12), (15, 19.5)], 2.6)


@icon(0x3C)
def next_():
    return polyline([(9, 4.5), (16.2, 12), (9, 19.5)], 2.6)


@icon(0x3D)
def show_fewer():
    return polyline([(4.5, 15.5), (12, 8.2), (19.5, 15.5)], 2.6)


@icon(0x3E)
def show_more():
    return polyline([(4.5, 8.5), (12, 15.8), (19.5, 8.5)], 2.6)


@icon(0x3F)
def drop_down():
    return polyline([(8, 10.2), (12, 14.2), (16, 10.2)], 2.2)


@icon(0x40)
def history():
    return union(arc_arrow(12.5, 12, 8.3, 200, 150, 1.9, False, 4.4), seg(12.5, 12, 12.5, 7.3, 1.9),
                 seg(12.5, 12, 15.8, 14, 1.9))


@icon(0x41)
def search():
    return magnifier()


@icon(0x42)
def tools():
    head = cut(disc(16, 8, 5.2), box(14.3, 1, 3.4, 7.5, 0.6))
    return rotate(union(rotate(head, 0), seg(5.5, 18.5, 13.5, 10.5, 3.4)), 0)


@icon(0x43)
def audio():
    return speaker()


@icon(0x44)
def midi():
    pins = [disc(12 + 5.6 * math.cos(math.radians(a)), 12 + 5.6 * math.sin(math.radians(a)), 1.3)
            for a in (180, 225, 270, 315, 0)]
    return union(ring(12, 12, 9.6, 1.8), box(10.5, 19.5, 3, 2.5, 0.4), *pins)


@icon(0x45)
def theme():
    palette = cut(rounded(polygon([(12, 2.5), (19.5, 5), (21.5, 12), (19, 19), (12, 21.5), (5, 19), (2.5, 12),
                                   (5, 5)]), 0.8),
                  disc(15.5, 16.2, 2), disc(7.5, 9, 1.6), disc(12, 6.5, 1.6), disc(16.5, 9, 1.6), disc(7.5, 14.5, 1.6))
    return palette


@icon(0x46)
def keyboard():
    keys = [box(4.5 + 3.2 * i, 9, 1.9, 1.9, 0.3) for i in range(5)] + \
           [box(6.1 + 3.2 * i, 12.3, 1.9, 1.9, 0.3) for i in range(4)]
    return union(frame(2, 6, 20, 12.5, 2, 1.7), seg(8, 15.6, 16, 15.6, 1.6), *keys)


@icon(0x47)
def warning():
    tri = rounded(polygon([(12, 3.2), (21.8, 20), (2.2, 20)]), 1.2)
    return cut(tri, seg(12, 9, 12, 14, 2.4), disc(12, 17.1, 1.4))


@icon(0x48)
def question():
    mark = union(arc(12, 9.3, 3.3, 180, 60, 2.3), seg(13.65, 12.16, 12, 13.6, 2.3), seg(12, 13.6, 12, 14.3, 2.3))
    return cut(disc(12, 12, 10.3), mark, disc(12, 17.6, 1.4))


@icon(0x49)
def resize():
    return union(box(2.5, 14.5, 7, 7, 1), polyline([(2.5, 11.5), (2.5, 2.5), (21.5, 2.5), (21.5, 21.5), (12.5, 21.5)], 1.7),
                 corner_arrow(11.5, 12.5, 18, 6, 1.8, 4.2), corner_arrow(18, 6, 11.5, 12.5, 1.8, 4.2))


@icon(0x4A)
def edit():
    body = rotate(box(10, 1.5, 4.6, 15.5, 0.6), 45)
    tip = rotate(polygon([(10, 18), (14.6, 18), (12.3, 22.5)]), 45)
    return union(cut(body, rotate(seg(9, 5.3, 15.6, 5.3, 0.9), 45)), tip)


@icon(0x4B)
def bypass():
    return union(arc(12, 13, 8, -55, 235, 2.4), seg(12, 3, 12, 12, 2.4))


@icon(0x4C)
def trash():
    body = cut(rounded(polygon([(6.2, 8.2), (17.8, 8.2), (16.8, 21), (7.2, 21)]), 0.5),
               seg(10, 11, 10, 18, 1.4), seg(14, 11, 14, 18, 1.4))
    return union(seg(4, 5.8, 20, 5.8, 2), frame(9.5, 2.5, 5, 3.3, 0.8, 1.4), body)


@icon(0x4D)
def colour_picker():
    return union(seg(4.5, 19.5, 13.5, 10.5, 2.4), disc(4.2, 19.8, 1.5), disc(17.2, 6.8, 3.8),
                 seg(11, 8, 16, 13, 2.6))


@icon(0x4E)
def folder_open_outline_icon():
    return folder_open_outline()


@icon(0x4F)
def link():
    a = outline(lambda x, y: _seg_dist(x, y, 6, 18, 10.5, 13.5) - 3.4, 1.9)
    b = outline(lambda x, y: _seg_dist(x, y, 13.5, 10.5, 18, 6) - 3.4, 1.9)
    return union(a, b, seg(9.3, 14.7, 14.7, 9.3, 2))


@icon(0x50)
def pin():
    return union(box(7.5, 2, 9, 3, 0.8), polygon([(9, 5), (15, 5), (17.5, 13.5), (6.5, 13.5)]),
                 seg(12, 13.5, 12, 22, 1.6))


@icon(0x51)
def cpu():
    pins = []
    for i in range(3):
        p = 8.5 + 3.5 * i
        pins += [seg(p, 2.5, p, 5, 1.5), seg(p, 19, p, 21.5, 1.5), seg(2.5, p, 5, p, 1.5), seg(19, p, 21.5, p, 1.5)]
    return union(cut(box(5, 5, 14, 14, 1.8), frame(8.8, 8.8, 6.4, 6.4, 0.5, 1.3)), *pins)


@icon(0x52)
def state_a():
    return letter_a(5.0, 3.5, 17.0, 2.7)


@icon(0x53)
def sync_a_to_b():
    return union(letter_a(1.5, 9, 11, 1.9), letter_b(15.5, 9, 11, 1.9),
                 seg(5.5, 4.2, 16.5, 4.2, 1.7), arrow_head(20.5, 4.2, 0, 4, 4.6))


@icon(0x54)
def state_b():
    return letter_b(6.5, 3.5, 17.0, 2.7)


@icon(0x55)
def sync_b_to_a():
    return union(letter_b(2.5, 9, 11, 1.9), letter_a(14.0, 9, 11, 1.9),
                 seg(4, 4.2, 15, 4.2, 1.7), arrow_head(19, 4.2, 0, 4, 4.6))


@icon(0x56)
def zoom_in():
    return union(magnifier(), seg(7, 10, 13, 10, 1.8), seg(10, 7, 10, 13, 1.8))


@icon(0x57)
def zoom_out():
    return union(magnifier(), seg(7, 10, 13, 10, 1.8))


@icon(0x5A)
def sliders():
    return union(seg(3, 6, 21, 6, 1.6), seg(3, 12, 21, 12, 1.6), seg(3, 18, 21, 18, 1.6),
                 box(6, 3.5, 4, 5, 1), box(14, 9.5, 4, 5, 1), box(9, 15.5, 4, 5, 1))


@icon(0x5D)
def windows():
    return union(frame(2, 2, 13, 10, 1.2, 1.5), cut(box(5.5, 6, 14, 10.5, 1.4), box(7, 9, 11, 6, 0.5)),
                 frame(9, 11.5, 13, 10, 1.2, 1.5)) if False else union(
        polyline([(2.5, 12), (2.5, 2.5), (15, 2.5)], 1.6), polyline([(6, 15.5), (6, 6), (18.5, 6)], 1.6),
        frame(9.5, 9.5, 12, 12, 1.4, 1.6), seg(9.5, 12.5, 21.5, 12.5, 1.4))


@icon(0x5E)
def knob():
    return union(ring(12, 12, 10, 1.5), cut(disc(12, 12, 6.8), seg(12, 12, 12, 6.5, 1.6)),
                 *[disc(12 + 10 * math.cos(math.radians(a)), 12 + 10 * math.sin(math.radians(a)), 0.01) for a in ()])


@icon(0x60)
def plugin():
    return cut(union(box(3.5, 6.5, 14, 14, 1.2), disc(10.5, 6, 2.7), disc(18, 13.5, 2.7)), disc(3.5, 13.5, 2.4))


@icon(0x61)
def tick():
    return cut(disc(12, 12, 10.3), polyline([(6.8, 12.4), (10.5, 16), (17.3, 8.5)], 2.5))


@icon(0x62)
def manual():
    book = cut(box(4.5, 2, 15.5, 20, 1.6), disc(12.5, 7, 1.3), seg(12.5, 10.2, 12.5, 16, 2.1))
    return cut(book, seg(7, 2, 7, 22, 0.9))


@icon(0x63)
def compact_view():
    return union(frame(2.5, 2.5, 19, 19, 2.5, 1.7), corner_arrow(17.5, 6.5, 7.5, 16.5, 2, 5.2))


@icon(0x64)
def normal_view():
    return union(polyline([(11.5, 3), (3, 3), (3, 21), (21, 21), (21, 12.5)], 1.7),
                 corner_arrow(9, 15, 21, 3, 2, 5.8))


@icon(0x65)
def scale():
    return union(frame(8, 8, 8, 8, 1, 1.6),
                 corner_arrow(6.5, 6.5, 2.5, 2.5, 1.6, 3.6), corner_arrow(17.5, 6.5, 21.5, 2.5, 1.6, 3.6),
                 corner_arrow(6.5, 17.5, 2.5, 21.5, 1.6, 3.6), corner_arrow(17.5, 17.5, 21.5, 21.5, 1.6, 3.6))


@icon(0x66)
def oversampling():
    return union(polyline([(2.5, 21), (2.5, 16.5), (7.5, 16.5), (7.5, 12), (12.5, 12), (12.5, 7.5), (17.5, 7.5),
                           (17.5, 21)], 1.8), corner_arrow(4, 11, 11, 4, 1.7, 3.6))


@icon(0x67)
def arrows_up_down():
    return union(line_arrow(8, 20, 8, 3.5, 1.9, 4.6), line_arrow(16, 4, 16, 20.5, 1.9, 4.6))


@icon(0x68)
def crossing_arrows():
    return union(line_arrow(3, 19, 19.5, 4.5, 1.9, 4.6), line_arrow(3, 5, 19.5, 19.5, 1.9, 4.6))


@icon(0x69)
def dry_wet():
    return union(polyline([(3, 5), (8, 5), (12.5, 12)], 1.9), polyline([(3, 19), (8, 19), (12.5, 12)], 1.9),
                 line_arrow(12, 12, 21.5, 12, 1.9, 4.6))


@icon(0x6A)
def exchange():
    return union(ring(12, 12, 10.3, 1.5), arc_arrow(12, 12, 5.6, 190, 330, 1.8, True, 3.6),
                 arc_arrow(12, 12, 5.6, 10, 150, 1.8, True, 3.6))


@icon(0x6B)
def folder():
    return folder_closed()


@icon(0x6C)
def documents():
    return union(polyline([(3, 18), (3, 2.5), (13, 2.5)], 1.6), polyline([(6, 20), (6, 5.5), (15, 5.5)], 1.6),
                 cut(page(9, 8.5, 12, 14, 3.5), seg(11.8, 14, 18, 14, 1.2), seg(11.8, 17.5, 18, 17.5, 1.2)))


@icon(0x6D)
def add_circle():
    return cut(disc(12, 12, 10.3), seg(12, 6.5, 12, 17.5, 2.4), seg(6.5, 12, 17.5, 12, 2.4))


@icon(0x6E)
def console():
    return union(polyline([(4, 6.5), (10, 12), (4, 17.5)], 2.4), seg(12.5, 18, 20, 18, 2.4))


@icon(0xA1)
def segment_colon():
    return skew(union(box(10.6, 7.3, 2.8, 2.8, 0.4), box(10.6, 14.3, 2.8, 2.8, 0.4)), 0.08)


@icon(0xA2)
def segment_point():
    return skew(box(10.6, 19.2, 2.8, 2.8, 0.4), 0.08)


for _d in range(10):
    ICONS[0xA3 + _d] = (lambda d: (lambda: seven_segment(d)))(_d)

# ---------------------------------------------------------------------------------------------------------------
# Tracing: marching squares over the distance field, then Douglas-Peucker.

# Oriented segments per case (bits: top-left 8, top-right 4, bottom-right 2, bottom-left 1; set = inside).
# Edges: T top, R right, B bottom, L left. Inside stays on the left of travel (screen coordinates, y down).
CASES = {
    0: [], 15: [],
    8: [("L", "T")], 4: [("T", "R")], 2: [("R", "B")], 1: [("B", "L")],
    7: [("T", "L")], 11: [("R", "T")], 13: [("B", "R")], 14: [("L", "B")],
    12: [("L", "R")], 6: [("T", "B")], 3: [("R", "L")], 9: [("B", "T")],
}


def trace(shape):
    lo, hi = -1.0, GRID + 1.0
    n = int((hi - lo) * SAMPLES_PER_UNIT)
    step = (hi - lo) / n
    vals = [[shape(lo + i * step, lo + j * step) for i in range(n + 1)] for j in range(n + 1)]

    def point(edge, i, j):
        if edge == "T":
            a, b, pa, pb = vals[j][i], vals[j][i + 1], (i, j), (i + 1, j)
            key = ("h", i, j)
        elif edge == "B":
            a, b, pa, pb = vals[j + 1][i], vals[j + 1][i + 1], (i, j + 1), (i + 1, j + 1)
            key = ("h", i, j + 1)
        elif edge == "L":
            a, b, pa, pb = vals[j][i], vals[j + 1][i], (i, j), (i, j + 1)
            key = ("v", i, j)
        else:
            a, b, pa, pb = vals[j][i + 1], vals[j + 1][i + 1], (i + 1, j), (i + 1, j + 1)
            key = ("v", i + 1, j)
        t = a / (a - b) if a != b else 0.5
        x = lo + (pa[0] + (pb[0] - pa[0]) * t) * step
        y = lo + (pa[1] + (pb[1] - pa[1]) * t) * step
        return key, (x, y)

    nexts = {}
    coords = {}
    for j in range(n):
        for i in range(n):
            tl, tr = vals[j][i] < 0, vals[j][i + 1] < 0
            br, bl = vals[j + 1][i + 1] < 0, vals[j + 1][i] < 0
            case = (tl << 3) | (tr << 2) | (br << 1) | bl
            if case == 10 or case == 5:
                centre = (vals[j][i] + vals[j][i + 1] + vals[j + 1][i + 1] + vals[j + 1][i]) / 4 < 0
                if case == 10:
                    segs = [("R", "T"), ("L", "B")] if centre else [("L", "T"), ("R", "B")]
                else:
                    segs = [("T", "L"), ("B", "R")] if centre else [("T", "R"), ("B", "L")]
            else:
                segs = CASES[case]
            for e0, e1 in segs:
                k0, p0 = point(e0, i, j)
                k1, p1 = point(e1, i, j)
                nexts[k0] = k1
                coords[k0], coords[k1] = p0, p1

    loops = []
    while nexts:
        start, _ = nexts.popitem()
        loop = [coords[start]]
        key = _
        while key != start:
            loop.append(coords[key])
            key = nexts.pop(key)
        loops.append(loop)
    return loops


def simplify(points, tolerance):
    """Douglas-Peucker on a closed loop."""
    if len(points) < 4:
        return points
    # Split at the point farthest from the first so both halves are open chains.
    far = max(range(len(points)), key=lambda k: (points[k][0] - points[0][0]) ** 2 + (points[k][1] - points[0][1]) ** 2)

    def dp(chain):
        if len(chain) < 3:
            return chain
        a, b = chain[0], chain[-1]
        best, index = -1.0, 0
        for k in range(1, len(chain) - 1):
            d = _seg_dist(chain[k][0], chain[k][1], a[0], a[1], b[0], b[1])
            if d > best:
                best, index = d, k
        if best <= tolerance:
            return [a, b]
        return dp(chain[:index + 1])[:-1] + dp(chain[index:])

    first = dp(points[:far + 1])
    second = dp(points[far:] + [points[0]])
    return first[:-1] + second[:-1]


def to_font_units(loops):
    contours = []
    for loop in loops:
        pts = [(round(CENTRE_X + (x - 12.0) * SCALE), round(CENTRE_Y - (y - 12.0) * SCALE)) for x, y in loop]
        pts = simplify(pts, 1.6)
        clean = []
        for p in pts:
            if not clean or p != clean[-1]:
                clean.append(p)
        while len(clean) > 1 and clean[0] == clean[-1]:
            clean.pop()
        if len(clean) >= 3:
            area = sum(clean[k][0] * clean[(k + 1) % len(clean)][1] - clean[(k + 1) % len(clean)][0] * clean[k][1]
                       for k in range(len(clean)))
            if abs(area) > 200:
                contours.append(clean)
    return contours


# ---------------------------------------------------------------------------------------------------------------
# TrueType tables.

def encode_glyph(contours):
    if not contours:
        return b""
    xs = [p[0] for c in contours for p in c]
    ys = [p[1] for c in contours for p in c]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    flags, xdata, ydata = bytearray(), bytearray(), bytearray()
    px = py = 0
    for c in contours:
        for x, y in c:
            dx, dy = x - px, y - py
            px, py = x, y
            flag = 0x01  # on curve
            if dx == 0:
                flag |= 0x10
            elif -255 <= dx <= 255:
                flag |= 0x02 | (0x10 if dx > 0 else 0)
                xdata.append(abs(dx))
            else:
                xdata += struct.pack(">h", dx)
            if dy == 0:
                flag |= 0x20
            elif -255 <= dy <= 255:
                flag |= 0x04 | (0x20 if dy > 0 else 0)
                ydata.append(abs(dy))
            else:
                ydata += struct.pack(">h", dy)
            flags.append(flag)
    data = out + bytes(flags) + bytes(xdata) + bytes(ydata)
    return data + b"\0" * ((4 - len(data) % 4) % 4)


def name_table(names):
    records, strings = [], b""
    for nid in sorted(names):
        for pid, eid, lid, enc in ((1, 0, 0, "latin-1"), (3, 1, 0x409, "utf-16-be")):
            raw = names[nid].encode(enc)
            records.append((pid, eid, lid, nid, raw))
    records.sort(key=lambda r: r[:4])
    out = b""
    for pid, eid, lid, nid, raw in records:
        out += struct.pack(">HHHHHH", pid, eid, lid, nid, len(raw), len(strings))
        strings += raw
    return struct.pack(">HHH", 0, len(records), 6 + 12 * len(records)) + out + strings


def cmap_table(mapping):
    codes = sorted(mapping)
    segs = []
    for c in codes:
        if segs and c == segs[-1][1] + 1 and mapping[c] - c == segs[-1][2]:
            segs[-1][1] = c
        else:
            segs.append([c, c, mapping[c] - c])
    segs.append([0xFFFF, 0xFFFF, 1])
    n = len(segs)
    es = max(k for k in range(16) if (1 << k) <= n)
    sr = 2 * (1 << es)
    body = struct.pack(">%dH" % n, *[s[1] for s in segs]) + b"\0\0"
    body += struct.pack(">%dH" % n, *[s[0] for s in segs])
    body += struct.pack(">%dH" % n, *[s[2] & 0xFFFF for s in segs])
    body += struct.pack(">%dH" % n, *([0] * n))
    f4 = struct.pack(">HHHHHHH", 4, 14 + len(body), 0, 2 * n, sr, es, 2 * n - sr) + body
    return struct.pack(">HH", 0, 2) + struct.pack(">HHI", 0, 3, 20) + struct.pack(">HHI", 3, 1, 20) + f4


def checksum(block):
    block = block + b"\0" * ((4 - len(block) % 4) % 4)
    return sum(struct.unpack(">%dI" % (len(block) // 4), block)) & 0xFFFFFFFF


def build_font(glyphs, mapping):
    """glyphs: list of contour lists (glyph 0 is .notdef); mapping: code point -> glyph index."""
    encoded = [encode_glyph(c) for c in glyphs]
    loca, offset = [], 0
    for e in encoded:
        loca.append(offset)
        offset += len(e)
    loca.append(offset)
    glyf = b"".join(encoded)
    all_pts = [p for g in glyphs for c in g for p in c]
    xmin, ymin = min(p[0] for p in all_pts), min(p[1] for p in all_pts)
    xmax, ymax = max(p[0] for p in all_pts), max(p[1] for p in all_pts)
    max_points = max((sum(len(c) for c in g) for g in glyphs), default=0)
    max_contours = max((len(g) for g in glyphs), default=0)
    num = len(glyphs)
    lsbs = [min((p[0] for c in g for p in c), default=0) for g in glyphs]

    tables = {}
    tables["head"] = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS,
                                 0, 0, xmin, ymin, xmax, ymax, 0, 8, 2, 1, 0)
    tables["hhea"] = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, ASCENT, -DESCENT, 0, UNITS, min(lsbs),
                                 min(UNITS - (p) for p in [xmax]), xmax, 1, 0, 0, 0, 0, 0, 0, 0, num)
    tables["maxp"] = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, num, max_points, max_contours, 0, 0, 2, 0, 0, 0, 0,
                                 0, 0, 0, 0)
    tables["hmtx"] = b"".join(struct.pack(">Hh", UNITS, lsb) for lsb in lsbs)
    tables["loca"] = b"".join(struct.pack(">I", o) for o in loca)
    tables["glyf"] = glyf
    tables["cmap"] = cmap_table(mapping)
    codes = sorted(mapping)
    tables["OS/2"] = struct.pack(">HhHHHhhhhhhhhhhh", 4, UNITS, 400, 5, 0, 1331, 1433, 0, 286, 1331, 1433, 0, 983,
                                 102, 512, 0) + bytes(10) + struct.pack(">IIII", 1, 0, 0, 0) + b"FZMR" + \
        struct.pack(">HHHhhhHH", 0x40, min(codes), min(max(codes), 0xFFFF), ASCENT, -DESCENT, 0, ASCENT, DESCENT) + \
        struct.pack(">II", 1, 0) + struct.pack(">hhHHH", 0, ASCENT, 0x20, 0x21, 0)
    tables["post"] = struct.pack(">IIhhIIIII", 0x00030000, 0, -200, 100, 1, 0, 0, 0, 0)
    tables["name"] = name_table({0: "Copyright Kestrum. Drawn for FuzzMarlin.", 1: FAMILY, 2: "Regular",
                                 3: FAMILY + " 1.0", 4: FAMILY, 5: "Version 1.000", 6: "FuzzMarlinIcons-Regular"})

    tags = sorted(tables)
    n = len(tags)
    es = max(k for k in range(16) if (1 << k) <= n)
    sr = (1 << es) * 16
    header = struct.pack(">IHHHH", 0x00010000, n, sr, es, n * 16 - sr)
    offset = 12 + 16 * n
    directory, body, head_at = b"", b"", 0
    for tag in tags:
        data = tables[tag]
        if tag == "head":
            head_at = offset + len(body)
        directory += struct.pack(">4sIII", tag.encode("latin-1"), checksum(data), offset + len(body), len(data))
        body += data + b"\0" * ((4 - len(data) % 4) % 4)
    font = bytearray(header + directory + body)
    font[head_at + 8:head_at + 12] = struct.pack(">I", (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = argv[1] if len(argv) > 1 else os.path.join(here, "..", "resources", "fonts", "FuzzMarlinIcons.ttf")
    started = time.time()
    # .notdef: an empty square outline; space: empty.
    notdef = to_font_units(trace(frame(3, 3, 18, 18, 0, 1.5)))
    glyphs, mapping = [notdef, []], {0x20: 1}
    for code in sorted(ICONS):
        contours = to_font_units(trace(ICONS[code]()))
        if not contours:
            raise SystemExit("glyph U+%04X came out empty" % code)
        mapping[code] = len(glyphs)
        glyphs.append(contours)
    data = build_font(glyphs, mapping)
    with open(out, "wb") as f:
        f.write(data)
    print("wrote %s: %d glyphs, %d bytes, %.1f s" % (out, len(glyphs), len(data), time.time() - started))


if __name__ == "__main__":
    main(sys.argv)
