#!/usr/bin/env python3
"""Draws the house stages (house_0/7/30/60/90 and their _snow variants) into
assets/images/. A floating island whose house grows with the streak; winter
adds one snow layer over the same drawing. Run it after changing the art:
    tools/art/houses.py assets/images
"""
import math
import sys
from pathlib import Path

W = H = 340
CX, CY, RX, RY = 170.0, 236.0, 128.0, 38.0


def f(v):
    return f"{v:.1f}".rstrip("0").rstrip(".")


def poly(points, fill, extra=""):
    d = " ".join(f"{f(x)},{f(y)}" for x, y in points)
    return f'<polygon points="{d}" fill="{fill}" {extra}/>'


DEFS = """
<defs>
  <linearGradient id="grass" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#9BE0AE"/><stop offset="1" stop-color="#5FB487"/>
  </linearGradient>
  <linearGradient id="snowTop" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#FFFFFF"/><stop offset="1" stop-color="#DCE8F8"/>
  </linearGradient>
  <linearGradient id="soil" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#C98A62"/><stop offset="1" stop-color="#8E5646"/>
  </linearGradient>
  <linearGradient id="rock" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#7C6396"/><stop offset="0.55" stop-color="#55417A"/><stop offset="1" stop-color="#2F2550"/>
  </linearGradient>
  <linearGradient id="wallFront" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#FFF0DC"/><stop offset="1" stop-color="#F6D9B8"/>
  </linearGradient>
  <linearGradient id="wallSide" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#E4B993"/><stop offset="1" stop-color="#C99877"/>
  </linearGradient>
  <linearGradient id="roof" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#F4A07A"/><stop offset="1" stop-color="#C9674F"/>
  </linearGradient>
  <linearGradient id="canopy" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#86D7A2"/><stop offset="1" stop-color="#3E8F6C"/>
  </linearGradient>
  <radialGradient id="windowGlow" cx="0.5" cy="0.5" r="0.6">
    <stop offset="0" stop-color="#FFF6D2"/><stop offset="1" stop-color="#FFC46B"/>
  </radialGradient>
  <radialGradient id="shadow" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#2A3A3A" stop-opacity="0.35"/><stop offset="1" stop-color="#2A3A3A" stop-opacity="0"/>
  </radialGradient>
  <radialGradient id="glowSoft" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#FFD48A" stop-opacity="0.55"/><stop offset="1" stop-color="#FFD48A" stop-opacity="0"/>
  </radialGradient>
</defs>"""


def ellipse_point(theta, rx=RX, ry=RY, cy=CY):
    return CX + rx * math.cos(theta), cy + ry * math.sin(theta)


def island(snow):
    out = []
    # Rock underside, tapering to a point, with facets and strata.
    out.append('<path d="M44,240 C50,274 92,292 118,304 C138,314 154,328 172,338 C192,326 212,312 232,300 '
               'C262,284 292,270 296,240 Z" fill="url(#rock)"/>')
    out.append(poly([(120, 262), (150, 300), (172, 338), (160, 290)], "#6E5790", 'opacity="0.7"'))
    out.append(poly([(214, 268), (196, 306), (172, 338), (232, 300)], "#2A2148", 'opacity="0.55"'))
    out.append(poly([(70, 262), (98, 290), (118, 304), (96, 270)], "#8A73A6", 'opacity="0.5"'))
    for y, x1, x2 in ((280, 96, 150), (300, 196, 240), (268, 228, 282)):
        out.append(f'<path d="M{x1},{y} Q{(x1 + x2) / 2},{y + 5} {x2},{y}" stroke="#FFFFFF" stroke-opacity="0.12" '
                   'stroke-width="2" fill="none" stroke-linecap="round"/>')
    # Little rocks floating below.
    out.append(poly([(80, 306), (90, 300), (98, 308), (88, 318)], "#5C4784"))
    out.append(poly([(256, 304), (268, 298), (274, 310), (262, 316)], "#4A3A70"))
    out.append(poly([(226, 326), (232, 322), (236, 330), (229, 333)], "#5C4784"))
    # Soil band under the lip.
    out.append(f'<path d="M{f(CX - RX)},{f(CY)} A{f(RX)},{f(RY)} 0 0 0 {f(CX + RX)},{f(CY)} L{f(CX + RX - 2)},{f(CY + 12)} '
               f'A{f(RX - 2)},{f(RY + 8)} 0 0 1 {f(CX - RX + 2)},{f(CY + 12)} Z" fill="url(#soil)"/>')
    # Top surface and its rounded lip hanging over the soil.
    top = "url(#snowTop)" if snow else "url(#grass)"
    lip = "#E7F0FB" if snow else "#5FB487"
    for i in range(15):
        theta = math.pi * (0.06 + 0.88 * i / 14)
        x, y = ellipse_point(theta)
        r = 7.5 if i % 2 == 0 else 6
        out.append(f'<circle cx="{f(x)}" cy="{f(y + 2)}" r="{r}" fill="{lip}"/>')
    out.append(f'<ellipse cx="{f(CX)}" cy="{f(CY)}" rx="{f(RX)}" ry="{f(RY)}" fill="{top}"/>')
    if snow:
        out.append(f'<ellipse cx="{f(CX - 30)}" cy="{f(CY - 10)}" rx="60" ry="12" fill="#FFFFFF" opacity="0.7"/>')
    else:
        # A lighter band where the light falls, and a few tufts.
        out.append(f'<ellipse cx="{f(CX - 20)}" cy="{f(CY - 12)}" rx="78" ry="14" fill="#B6ECC3" opacity="0.45"/>')
    return out


def tuft(x, y, snow):
    c = "#EAF2FC" if snow else "#4E9E76"
    return (f'<path d="M{x - 5},{y} Q{x - 4},{y - 8} {x - 1},{y - 10} Q{x},{y - 4} {x + 1},{y} Q{x + 3},{y - 9} {x + 6},{y - 8} '
            f'Q{x + 4},{y - 3} {x + 5},{y} Z" fill="{c}"/>')


def stone(x, y, s, snow):
    out = [f'<ellipse cx="{x}" cy="{y}" rx="{s * 1.3}" ry="{s * 0.8}" fill="#9A8DB5"/>',
           f'<ellipse cx="{x - s * 0.3}" cy="{y - s * 0.3}" rx="{s * 0.6}" ry="{s * 0.3}" fill="#C4BAD8"/>']
    if snow:
        out.append(f'<ellipse cx="{x}" cy="{y - s * 0.45}" rx="{s * 1.1}" ry="{s * 0.42}" fill="#FFFFFF"/>')
    return out


def tree(x, base, size, snow, kind="round"):
    out = [f'<ellipse cx="{x + size * 0.2}" cy="{base + 2}" rx="{size * 0.9}" ry="{size * 0.25}" fill="url(#shadow)"/>',
           f'<rect x="{f(x - size * 0.1)}" y="{f(base - size * 0.9)}" width="{f(size * 0.2)}" height="{f(size * 0.9)}" '
           f'rx="{f(size * 0.08)}" fill="#8A5A44"/>']
    if kind == "pine":
        for i, (w, h) in enumerate(((1.0, 0.8), (0.8, 0.7), (0.56, 0.6))):
            top = base - size * (0.7 + 0.45 * i) - size * h
            y0 = top + size * h
            out.append(poly([(x - size * w, y0), (x, top), (x + size * w, y0)], "url(#canopy)"))
            if snow:
                out.append(poly([(x - size * w * 0.45, top + size * h * 0.45), (x, top), (x + size * w * 0.45, top + size * h * 0.45),
                                 (x + size * w * 0.2, top + size * h * 0.38), (x, top + size * h * 0.5),
                                 (x - size * w * 0.2, top + size * h * 0.38)], "#FFFFFF"))
    else:
        cy = base - size * 1.35
        out.append(f'<circle cx="{x}" cy="{f(cy)}" r="{f(size * 0.72)}" fill="url(#canopy)"/>')
        out.append(f'<circle cx="{f(x - size * 0.45)}" cy="{f(cy + size * 0.25)}" r="{f(size * 0.48)}" fill="url(#canopy)"/>')
        out.append(f'<circle cx="{f(x + size * 0.45)}" cy="{f(cy + size * 0.28)}" r="{f(size * 0.46)}" fill="#4A9C74"/>')
        out.append(f'<circle cx="{f(x - size * 0.22)}" cy="{f(cy - size * 0.28)}" r="{f(size * 0.22)}" fill="#B4EDC4" opacity="0.6"/>')
        if snow:
            out.append(f'<path d="M{f(x - size * 0.66)},{f(cy - size * 0.18)} A{f(size * 0.72)},{f(size * 0.72)} 0 0 1 '
                       f'{f(x + size * 0.66)},{f(cy - size * 0.18)} Q{f(x + size * 0.3)},{f(cy - size * 0.02)} {f(x)},{f(cy - size * 0.14)} '
                       f'Q{f(x - size * 0.3)},{f(cy - size * 0.02)} {f(x - size * 0.66)},{f(cy - size * 0.18)} Z" fill="#FFFFFF"/>')
    return out


def window(x, y, w, h):
    return [f'<rect x="{f(x - 1.5)}" y="{f(y - 1.5)}" width="{f(w + 3)}" height="{f(h + 3)}" rx="3" fill="#8E5646"/>',
            f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" rx="2" fill="url(#windowGlow)"/>',
            f'<path d="M{f(x + w / 2)},{f(y)} V{f(y + h)} M{f(x)},{f(y + h / 2)} H{f(x + w)}" stroke="#8E5646" stroke-width="1.6"/>']


def house(x, base, w, h, depth, roof_h, snow, windows=(), door=True, chimney=False, glow=False):
    """A faux-3D house: the gable end faces the viewer, the long side and its
    roof run back to the right."""
    dx, dy = depth, -depth * 0.5
    top = base - h
    apex = (x + w / 2, top - roof_h)
    out = [f'<ellipse cx="{f(x + w / 2 + depth / 2)}" cy="{f(base + 2)}" rx="{f(w * 0.5 + depth * 0.7)}" ry="{f(8 + depth * 0.15)}" '
           'fill="url(#shadow)"/>']
    if glow:
        out.append(f'<ellipse cx="{f(x + w / 2)}" cy="{f(base - h / 2)}" rx="{f(w * 1.2)}" ry="{f(h * 1.1)}" fill="url(#glowSoft)"/>')
    # Side wall and side roof, then the front (gable) wall.
    out.append(poly([(x + w, top), (x + w + dx, top + dy), (x + w + dx, base + dy), (x + w, base)], "url(#wallSide)"))
    if chimney:
        cxp = x + w + dx * 0.55
        cyp = top + dy * 0.55 - roof_h * 0.5
        out.append(f'<rect x="{f(cxp)}" y="{f(cyp - 22)}" width="11" height="26" fill="#B0705A"/>')
        out.append(f'<rect x="{f(cxp - 2)}" y="{f(cyp - 25)}" width="15" height="5" rx="1.5" fill="#8E5646"/>')
        if snow:
            out.append(f'<rect x="{f(cxp - 2.5)}" y="{f(cyp - 29)}" width="16" height="6" rx="3" fill="#FFFFFF"/>')
    roof = [apex, (apex[0] + dx, apex[1] + dy), (x + w + 5 + dx, top + 2 + dy), (x + w + 5, top + 2)]
    out.append(poly(roof, "url(#roof)"))
    out.append(poly([(x, top), apex, (x + w, top), (x + w, base), (x, base)], "url(#wallFront)"))
    # Eaves along the gable.
    out.append(f'<path d="M{f(x - 5)},{f(top + 3)} L{f(apex[0])},{f(apex[1] - 2)} L{f(x + w + 5)},{f(top + 3)}" stroke="#B55A45" '
               'stroke-width="5" fill="none" stroke-linecap="round" stroke-linejoin="round"/>')
    if snow:
        # Snow along the ridge and down the roof, and on the gable's eaves.
        rl = [apex, (apex[0] + dx, apex[1] + dy)]
        lo = [(x + w + 5 + dx, top + 2 + dy), (x + w + 5, top + 2)]
        mid = lambda a, b, t: (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
        pts = [rl[0], rl[1]]
        n = 6
        for i in range(n + 1):
            t = i / n
            p = mid(mid(rl[1], lo[0], 0.62), mid(rl[0], lo[1], 0.62), t)
            q = (p[0], p[1] + (4 if i % 2 else -1))
            pts.append(q)
        out.append(poly(pts, "#FFFFFF"))
        out.append(f'<path d="M{f(x - 5)},{f(top + 1)} L{f(apex[0])},{f(apex[1] - 4)} L{f(x + w + 5)},{f(top + 1)}" stroke="#FFFFFF" '
                   'stroke-width="5" fill="none" stroke-linecap="round" stroke-linejoin="round"/>')
    for (wx, wy, ww, wh) in windows:
        out += window(x + wx, top + wy, ww, wh)
    if door:
        dw, dh = w * 0.26, h * 0.46
        dxp = x + w / 2 - dw / 2
        out.append(f'<path d="M{f(dxp)},{f(base)} V{f(base - dh + dw / 2)} A{f(dw / 2)},{f(dw / 2)} 0 0 1 {f(dxp + dw)},{f(base - dh + dw / 2)} '
                   f'V{f(base)} Z" fill="#9A5C48"/>')
        out.append(f'<circle cx="{f(dxp + dw * 0.75)}" cy="{f(base - dh * 0.45)}" r="1.6" fill="#FFD48A"/>')
    # A side window lit from within.
    out += window(x + w + dx * 0.35, top + h * 0.35 + dy * 0.35, depth * 0.3, h * 0.3)
    return out


def path_stones(points, snow):
    out = []
    for (x, y) in points:
        out.append(f'<ellipse cx="{x}" cy="{y}" rx="7" ry="3.2" fill="{"#E9EEF8" if snow else "#E7D3B8"}" '
                   f'stroke="{"#C9D6EA" if snow else "#C9A987"}" stroke-width="1"/>')
    return out


def lantern(x, base):
    return [f'<rect x="{x - 1}" y="{base - 24}" width="2" height="24" fill="#5A4468"/>',
            f'<circle cx="{x}" cy="{base - 27}" r="9" fill="url(#glowSoft)"/>',
            f'<rect x="{x - 3.5}" y="{base - 31}" width="7" height="8" rx="2" fill="#FFD48A"/>']


def flowers(x, y, snow):
    if snow:
        return []
    out = []
    for i, c in enumerate(("#F4B48C", "#FFE08A", "#F7A1B5")):
        out.append(f'<circle cx="{x + i * 7}" cy="{y - (i % 2) * 3}" r="2.6" fill="{c}"/>')
    return out


def fence(x1, x2, base, snow):
    out = [f'<path d="M{x1},{base - 8} H{x2} M{x1},{base - 14} H{x2}" stroke="#C99877" stroke-width="2.5"/>']
    x = x1
    while x <= x2:
        out.append(f'<rect x="{x - 1.8}" y="{base - 20}" width="3.6" height="20" rx="1.5" fill="#E4B993"/>')
        if snow:
            out.append(f'<ellipse cx="{x}" cy="{base - 20}" rx="3" ry="1.8" fill="#FFFFFF"/>')
        x += 11
    return out


def stage(days, snow):
    o = []
    if days == 0:
        o += stone(118, 238, 6, snow) + stone(226, 232, 4.5, snow) + stone(208, 250, 3.5, snow)
        o += [tuft(96, 228, snow), tuft(250, 244, snow), tuft(140, 254, snow)]
        # A young sprout where the house will stand.
        o.append('<ellipse cx="170" cy="238" rx="16" ry="5" fill="#8E5646" opacity="0.55"/>')
        o.append('<path d="M170,238 C170,226 169,218 170,210" stroke="#4E9E76" stroke-width="3" fill="none" stroke-linecap="round"/>')
        o.append('<path d="M170,218 C160,214 154,206 156,198 C166,200 171,208 170,218 Z" fill="#7BD49A"/>')
        o.append('<path d="M170,212 C178,204 188,202 194,206 C190,214 180,216 170,212 Z" fill="#5FB487"/>')
        if snow:
            o.append('<path d="M156,198 C160,198 164,201 166,205 C162,203 158,202 156,198 Z" fill="#FFFFFF"/>')
    elif days == 7:
        o += tree(232, 232, 20, snow, "pine")
        o += house(136, 252, 58, 40, 28, 30, snow, windows=(), door=True)
        o += stone(98, 240, 5, snow)
        o += [tuft(110, 250, snow), tuft(214, 254, snow)]
        o += path_stones([(165, 260), (160, 268)], snow)
    elif days == 30:
        o += tree(84, 236, 22, snow)
        o += tree(250, 230, 20, snow, "pine")
        o += house(128, 254, 74, 54, 36, 38, snow, windows=((10, 30, 14, 14),), door=True, chimney=True)
        o += path_stones([(164, 262), (158, 270), (150, 277)], snow)
        o += [tuft(214, 258, snow), tuft(112, 262, snow)] + flowers(206, 262, snow)
    elif days == 60:
        o += tree(70, 238, 22, snow)
        o += tree(262, 234, 22, snow, "pine")
        o += tree(244, 250, 15, snow)
        o += fence(96, 128, 262, snow)
        o += house(124, 258, 84, 78, 40, 42, snow, windows=((11, 16, 16, 16), (57, 16, 16, 16), (11, 50, 14, 14)),
                   door=True, chimney=True, glow=snow)
        o += path_stones([(166, 266), (160, 274), (152, 281)], snow)
        o += flowers(108, 270, snow) + flowers(222, 268, snow)
    else:
        o += tree(62, 238, 22, snow, "pine")
        o += tree(276, 236, 22, snow)
        o += tree(90, 256, 15, snow)
        # A lower wing behind on the left, the main house, a porch lantern.
        o += house(82, 246, 52, 46, 30, 30, snow, windows=((9, 14, 13, 13),), door=False)
        o += house(134, 262, 86, 90, 44, 46, snow,
                   windows=((10, 14, 16, 16), (60, 14, 16, 16), (10, 50, 16, 16), (60, 50, 16, 16)),
                   door=True, chimney=True, glow=True)
        o += lantern(126, 270) + lantern(232, 262)
        o += path_stones([(176, 270), (170, 278), (162, 285), (152, 290)], snow)
        o += flowers(196, 282, snow) + flowers(236, 276, snow) + flowers(104, 270, snow)
    return o


def draw(days, snow):
    body = island(snow) + stage(days, snow)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {W} {H}" width="{W}" height="{H}">' + DEFS + "\n"
            + "\n".join(body) + "\n</svg>\n")


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "assets/images")
    for days in (0, 7, 30, 60, 90):
        for snow in (False, True):
            name = f"house_{days}{'_snow' if snow else ''}.svg"
            (out / name).write_text(draw(days, snow))


if __name__ == "__main__":
    main()
