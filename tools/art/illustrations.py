#!/usr/bin/env python3
"""Draws the faux-3D illustrations, the symbol set and the application icon
into assets/. Soft gradients lit from the top left, a lighter top face and a
shadow beneath: the same light as the house islands.
    tools/art/illustrations.py assets
"""
import sys
from pathlib import Path

SHADOW = '<ellipse cx="60" cy="106" rx="34" ry="6" fill="#05061A" opacity="0.35"/>'


def svg(body, defs="", box=120):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {box} {box}" width="{box}" height="{box}">'
            f"<defs>{defs}</defs>{body}</svg>\n")


def lin(id_, a, b, x2=0, y2=1):
    return (f'<linearGradient id="{id_}" x1="0" y1="0" x2="{x2}" y2="{y2}"><stop offset="0" stop-color="{a}"/>'
            f'<stop offset="1" stop-color="{b}"/></linearGradient>')


PEACH = lin("peach", "#FFD2B0", "#E5875F", 1, 1)
LAV = lin("lav", "#DADDFB", "#8D93D6", 1, 1)
INDIGO = lin("indigo", "#8C95F0", "#4A4FB0", 1, 1)
MINT = lin("mint", "#A6EBC0", "#4FA27C", 1, 1)
GOLD = lin("gold", "#FFE7A6", "#E8B45A", 1, 1)
PAPER = lin("paper", "#FFFFFF", "#E6E1F2", 0, 1)


def lock():
    body = (SHADOW +
            '<path d="M38,52 V38 A22,22 0 0 1 82,38 V52" stroke="url(#lav)" stroke-width="11" fill="none" stroke-linecap="round"/>'
            '<path d="M41,50 V39 A19,19 0 0 1 60,20" stroke="#FFFFFF" stroke-opacity="0.55" stroke-width="3" fill="none" stroke-linecap="round"/>'
            '<rect x="26" y="48" width="68" height="54" rx="16" fill="#C86F4E"/>'
            '<rect x="26" y="46" width="68" height="52" rx="16" fill="url(#peach)"/>'
            '<rect x="32" y="51" width="44" height="8" rx="4" fill="#FFFFFF" opacity="0.35"/>'
            '<circle cx="60" cy="70" r="8" fill="#2B2F6B"/>'
            '<path d="M56,72 L54,86 H66 L64,72 Z" fill="#2B2F6B"/>')
    return svg(body, PEACH + LAV)


def apps():
    tile = lambda x, y, fill, glyph: (f'<rect x="{x}" y="{y + 4}" width="44" height="44" rx="12" fill="#000" opacity="0.2"/>'
                                      f'<rect x="{x}" y="{y}" width="44" height="44" rx="12" fill="{fill}"/>'
                                      f'<rect x="{x + 5}" y="{y + 4}" width="28" height="6" rx="3" fill="#FFF" opacity="0.35"/>' + glyph)
    body = (SHADOW +
            tile(14, 50, "url(#mint)", '<circle cx="36" cy="74" r="8" fill="#FFFFFF" opacity="0.9"/>') +
            tile(62, 50, "url(#indigo)", '<path d="M76,80 L84,66 L92,80 Z" fill="#FFFFFF" opacity="0.9"/>') +
            tile(38, 16, "url(#peach)", '<rect x="51" y="30" width="18" height="18" rx="5" fill="#FFFFFF" opacity="0.9"/>'))
    return svg(body, MINT + INDIGO + PEACH)


def paper():
    body = (SHADOW +
            '<path d="M30,20 H80 A8,8 0 0 1 88,28 V96 A8,8 0 0 1 80,104 H36 A8,8 0 0 1 28,96 V22 Z" fill="#B9B2D3"/>'
            '<path d="M28,16 H78 A8,8 0 0 1 86,24 V92 A8,8 0 0 1 78,100 H34 A8,8 0 0 1 26,92 V18 Z" fill="url(#paper)"/>'
            + "".join(f'<rect x="36" y="{30 + i * 12}" width="{40 - (i % 2) * 12}" height="4" rx="2" fill="#9A9CC8"/>' for i in range(4))
            + '<path d="M40,84 C46,78 52,90 58,82 S68,80 72,84" stroke="#E5875F" stroke-width="3" fill="none" stroke-linecap="round"/>'
            '<g transform="rotate(40 86 60)"><rect x="80" y="22" width="12" height="58" rx="3" fill="url(#gold)"/>'
            '<rect x="80" y="22" width="12" height="9" rx="3" fill="#F59AA8"/>'
            '<path d="M80,80 L86,94 L92,80 Z" fill="#F6D9B8"/><path d="M84.5,90 L86,94 L87.5,90 Z" fill="#3A3160"/></g>')
    return svg(body, PAPER + GOLD)


def pencil():
    body = (SHADOW +
            '<g transform="rotate(45 60 60)"><rect x="50" y="10" width="20" height="78" rx="5" fill="url(#gold)"/>'
            '<rect x="50" y="10" width="7" height="78" rx="3" fill="#FFFFFF" opacity="0.35"/>'
            '<rect x="50" y="10" width="20" height="14" rx="5" fill="#F59AA8"/>'
            '<rect x="50" y="22" width="20" height="5" fill="#C9CDF0"/>'
            '<path d="M50,88 L60,110 L70,88 Z" fill="#F6D9B8"/><path d="M56.5,102 L60,110 L63.5,102 Z" fill="#3A3160"/></g>')
    return svg(body, GOLD)


def sidebar_house():
    body = (SHADOW +
            '<path d="M22,58 L60,24 L98,58 Z" fill="#B55A45"/>'
            '<path d="M30,54 L60,28 L90,54 V98 H30 Z" fill="url(#wall)"/>'
            '<path d="M18,60 L60,22 L102,60" stroke="url(#peach)" stroke-width="10" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'
            '<path d="M52,98 V80 A8,8 0 0 1 68,80 V98 Z" fill="#9A5C48"/>'
            '<rect x="37" y="62" width="14" height="14" rx="3" fill="url(#glow)"/><rect x="69" y="62" width="14" height="14" rx="3" fill="url(#glow)"/>'
            '<rect x="74" y="26" width="9" height="20" rx="2" fill="#B0705A"/>')
    return svg(body, lin("wall", "#FFF0DC", "#EBC7A2") + PEACH + lin("glow", "#FFF6D2", "#FFC46B"))


def sidebar_progress():
    bar = lambda x, h, g: (f'<rect x="{x + 3}" y="{100 - h + 3}" width="22" height="{h}" rx="6" fill="#000" opacity="0.2"/>'
                           f'<rect x="{x}" y="{100 - h}" width="22" height="{h}" rx="6" fill="url(#{g})"/>'
                           f'<rect x="{x + 3}" y="{100 - h + 3}" width="6" height="{h - 10}" rx="3" fill="#FFF" opacity="0.3"/>')
    body = (SHADOW + bar(22, 34, "lav") + bar(49, 54, "mint") + bar(76, 78, "peach") +
            '<path d="M26,56 L58,36 L76,44 L96,18" stroke="#FFE7A6" stroke-width="4" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'
            '<circle cx="96" cy="18" r="5" fill="#FFE7A6"/>')
    return svg(body, LAV + MINT + PEACH)


def sidebar_settings():
    import math
    teeth = []
    for i in range(8):
        a = i * math.pi / 4
        teeth.append(f'<rect x="53" y="14" width="14" height="18" rx="4" fill="url(#lav)" transform="rotate({i * 45} 60 60)"/>')
    body = (SHADOW + "".join(teeth) +
            '<circle cx="60" cy="60" r="34" fill="url(#lav)"/>'
            '<circle cx="60" cy="60" r="34" fill="none" stroke="#FFFFFF" stroke-opacity="0.35" stroke-width="2"/>'
            '<circle cx="60" cy="60" r="14" fill="#2B2F6B"/>'
            '<circle cx="60" cy="60" r="14" fill="none" stroke="url(#peach)" stroke-width="5"/>'
            '<path d="M36,46 A28,28 0 0 1 58,30" stroke="#FFFFFF" stroke-opacity="0.6" stroke-width="4" fill="none" stroke-linecap="round"/>')
    return svg(body, LAV + PEACH)


def account():
    body = (SHADOW +
            '<circle cx="60" cy="42" r="20" fill="url(#peach)"/>'
            '<path d="M24,100 C24,76 40,66 60,66 C80,66 96,76 96,100 Z" fill="url(#indigo)"/>'
            '<circle cx="53" cy="36" r="6" fill="#FFFFFF" opacity="0.4"/>')
    return svg(body, PEACH + INDIGO)


def clock():
    body = (SHADOW +
            '<circle cx="62" cy="62" r="40" fill="#4A4FB0"/>'
            '<circle cx="60" cy="58" r="40" fill="url(#indigo)"/>'
            '<circle cx="60" cy="58" r="31" fill="url(#paper)"/>'
            + "".join(f'<rect x="58.5" y="30" width="3" height="7" rx="1.5" fill="#8D93D6" transform="rotate({i * 30} 60 58)"/>' for i in range(12))
            + '<path d="M60,58 V40" stroke="#2B2F6B" stroke-width="4" stroke-linecap="round"/>'
            '<path d="M60,58 L74,66" stroke="#E5875F" stroke-width="4" stroke-linecap="round"/>'
            '<circle cx="60" cy="58" r="4" fill="#2B2F6B"/>')
    return svg(body, INDIGO + PAPER)


def shield():
    body = (SHADOW +
            '<path d="M60,14 L96,26 V56 C96,80 80,96 60,104 C40,96 24,80 24,56 V26 Z" fill="#3E8F6C"/>'
            '<path d="M60,12 L94,24 V54 C94,78 78,93 60,100 C42,93 26,78 26,54 V24 Z" fill="url(#mint)"/>'
            '<path d="M60,12 V100 C42,93 26,78 26,54 V24 Z" fill="#FFFFFF" opacity="0.18"/>'
            '<path d="M44,56 L56,68 L78,44" stroke="#FFFFFF" stroke-width="8" fill="none" stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(body, MINT)


def hourglass():
    body = (SHADOW +
            '<rect x="28" y="14" width="64" height="10" rx="5" fill="url(#peach)"/>'
            '<rect x="28" y="94" width="64" height="10" rx="5" fill="url(#peach)"/>'
            '<path d="M36,24 H84 C84,46 66,52 66,59 C66,66 84,72 84,94 H36 C36,72 54,66 54,59 C54,52 36,46 36,24 Z" fill="#DADDFB" opacity="0.55"/>'
            '<path d="M44,34 H76 C74,46 62,50 60,56 C58,50 46,46 44,34 Z" fill="url(#gold)"/>'
            '<path d="M60,62 L61,80 C70,82 76,86 78,90 H42 C44,86 50,82 59,80 Z" fill="url(#gold)"/>'
            '<path d="M40,28 C41,40 48,46 52,50" stroke="#FFFFFF" stroke-opacity="0.7" stroke-width="3" fill="none" stroke-linecap="round"/>')
    return svg(body, PEACH + GOLD)


def sun():
    rays = "".join(f'<rect x="56" y="8" width="8" height="18" rx="4" fill="url(#gold)" transform="rotate({i * 45} 60 58)"/>'
                   for i in range(8))
    body = (SHADOW + rays +
            '<circle cx="62" cy="60" r="27" fill="#D08A3A"/>'
            '<circle cx="60" cy="58" r="27" fill="url(#sun)"/>'
            '<path d="M41,50 A21,21 0 0 1 62,35" stroke="#FFFFFF" stroke-opacity="0.6" stroke-width="5" fill="none" stroke-linecap="round"/>')
    return svg(body, GOLD + lin("sun", "#FFEDB8", "#F0A54A", 1, 1))


def moon():
    star = lambda x, y, r: (f'<path d="M{x},{y - r} Q{x},{y} {x + r},{y} Q{x},{y} {x},{y + r} Q{x},{y} {x - r},{y} '
                            f'Q{x},{y} {x},{y - r} Z" fill="url(#gold)"/>')
    body = (SHADOW +
            '<path d="M70,16 A42,42 0 1 0 100,78 A34,34 0 1 1 70,16 Z" fill="#4A4FB0" transform="translate(2 3)"/>'
            '<path d="M70,16 A42,42 0 1 0 100,78 A34,34 0 1 1 70,16 Z" fill="url(#lav)"/>'
            '<path d="M52,26 A34,34 0 0 0 34,70" stroke="#FFFFFF" stroke-opacity="0.6" stroke-width="4" fill="none" stroke-linecap="round"/>'
            + star(86, 30, 9) + star(100, 50, 5) + star(76, 48, 4))
    return svg(body, LAV + GOLD)


def leaf():
    body = (SHADOW +
            '<path d="M26,96 C20,58 46,22 98,18 C102,66 74,98 26,96 Z" fill="#3E8F6C" transform="translate(2 3)"/>'
            '<path d="M26,96 C20,58 46,22 98,18 C102,66 74,98 26,96 Z" fill="url(#mint)"/>'
            '<path d="M30,90 C48,70 66,50 92,24" stroke="#2F7A58" stroke-width="4" fill="none" stroke-linecap="round"/>'
            + "".join(f'<path d="M{46 + i * 12},{74 - i * 14} l{-6 + i},{-14 + i * 2}" stroke="#2F7A58" stroke-width="3" fill="none" stroke-linecap="round"/>'
                      f'<path d="M{46 + i * 12},{74 - i * 14} l{14 - i},{4 - i}" stroke="#2F7A58" stroke-width="3" fill="none" stroke-linecap="round"/>'
                      for i in range(3))
            + '<path d="M32,84 C30,60 48,34 80,26" stroke="#FFFFFF" stroke-opacity="0.45" stroke-width="4" fill="none" stroke-linecap="round"/>')
    return svg(body, MINT)


def presets():
    card = lambda angle, fill, dx: (f'<g transform="rotate({angle} 60 70) translate({dx} 0)">'
                                    f'<rect x="30" y="34" width="60" height="66" rx="12" fill="#000" opacity="0.2" transform="translate(0 4)"/>'
                                    f'<rect x="30" y="34" width="60" height="66" rx="12" fill="{fill}"/>'
                                    f'<rect x="36" y="40" width="40" height="6" rx="3" fill="#FFF" opacity="0.35"/></g>')
    body = (SHADOW + card(-16, "url(#mint)", -6) + card(12, "url(#peach)", 6) + card(0, "url(#indigo)", 0) +
            '<circle cx="60" cy="74" r="16" fill="url(#paper)"/>'
            '<path d="M60,74 V64" stroke="#2B2F6B" stroke-width="3.5" stroke-linecap="round"/>'
            '<path d="M60,74 L68,78" stroke="#E5875F" stroke-width="3.5" stroke-linecap="round"/>'
            '<rect x="44" y="50" width="32" height="5" rx="2.5" fill="#FFFFFF" opacity="0.6"/>')
    return svg(body, MINT + PEACH + INDIGO + PAPER)


def placeholder():
    body = ('<rect x="8" y="8" width="104" height="104" rx="28" fill="url(#indigo)"/>'
            '<rect x="8" y="8" width="104" height="52" rx="28" fill="#FFFFFF" opacity="0.08"/>'
            + "".join(f'<rect x="{32 + (i % 2) * 32}" y="{32 + (i // 2) * 32}" width="24" height="24" rx="7" fill="#FFFFFF" opacity="{0.85 if i != 3 else 0.45}"/>'
                      for i in range(4)))
    return svg(body, INDIGO)


def app_icon():
    body = ('<rect x="16" y="16" width="480" height="480" rx="112" fill="url(#bg)"/>'
            '<circle cx="256" cy="200" r="170" fill="url(#halo)"/>'
            # The island.
            '<path d="M110,318 C118,360 180,384 214,400 C236,412 248,430 258,448 C270,430 284,414 304,402 C340,384 396,360 402,318 Z" fill="url(#rock)"/>'
            '<ellipse cx="256" cy="318" rx="148" ry="44" fill="url(#grass)"/>'
            # The house.
            '<path d="M196,318 V234 L256,184 L316,234 V318 Z" fill="url(#wall)"/>'
            '<path d="M178,240 L256,172 L334,240" stroke="url(#roof)" stroke-width="26" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'
            '<path d="M238,318 V280 A18,18 0 0 1 274,280 V318 Z" fill="#9A5C48"/>'
            '<rect x="210" y="248" width="28" height="28" rx="6" fill="url(#win)"/><rect x="274" y="248" width="28" height="28" rx="6" fill="url(#win)"/>'
            # A star above.
            '<path d="M380,92 L388,120 L416,128 L388,136 L380,164 L372,136 L344,128 L372,120 Z" fill="#FFEFC2"/>'
            '<circle cx="132" cy="110" r="5" fill="#FFFFFF" opacity="0.7"/><circle cx="420" cy="230" r="4" fill="#FFFFFF" opacity="0.55"/>')
    defs = (lin("bg", "#2A3380", "#0B0D1F", 0.3, 1) +
            '<radialGradient id="halo" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#F4B48C" stop-opacity="0.35"/>'
            '<stop offset="1" stop-color="#F4B48C" stop-opacity="0"/></radialGradient>' +
            lin("rock", "#7C6396", "#2F2550", 1, 1) + lin("grass", "#9BE0AE", "#5FB487") + lin("wall", "#FFF0DC", "#F0CDA8") +
            lin("roof", "#F7A982", "#D56C52", 1, 1) + lin("win", "#FFF6D2", "#FFC46B"))
    return svg(body, defs, 512)


SYMBOLS = {
    "chevron-left": '<path d="M15 5 L8 12 L15 19"/>',
    "chevron-right": '<path d="M9 5 L16 12 L9 19"/>',
    "chevron-up": '<path d="M5 15 L12 8 L19 15"/>',
    "chevron-down": '<path d="M5 9 L12 16 L19 9"/>',
    "plus": '<path d="M12 5 V19 M5 12 H19"/>',
    "check-circle": '<circle cx="12" cy="12" r="9"/><path d="M8 12.5 L11 15.5 L16.5 9"/>',
    "circle": '<circle cx="12" cy="12" r="9"/>',
    "lock": '<rect x="5" y="11" width="14" height="10" rx="3"/><path d="M8 11 V8 A4 4 0 0 1 16 8 V11"/>',
    "magnifying-glass": '<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5 L20 20"/>',
    "pencil": '<path d="M4 20 L5 15.5 L15.5 5 A2.1 2.1 0 0 1 18.9 8.4 L8.5 19 Z M13.5 7 L17 10.5"/>',
    "folder": '<path d="M3.5 7 A2 2 0 0 1 5.5 5 H9.5 L11.5 7.5 H18.5 A2 2 0 0 1 20.5 9.5 V17 A2 2 0 0 1 18.5 19 H5.5 A2 2 0 0 1 3.5 17 Z"/>',
    "eye": '<path d="M2.5 12 C5 7 8.5 5 12 5 C15.5 5 19 7 21.5 12 C19 17 15.5 19 12 19 C8.5 19 5 17 2.5 12 Z"/><circle cx="12" cy="12" r="3"/>',
    "eye-slash": '<path d="M2.5 12 C5 7 8.5 5 12 5 C15.5 5 19 7 21.5 12 C19 17 15.5 19 12 19 C8.5 19 5 17 2.5 12 Z"/><circle cx="12" cy="12" r="3"/><path d="M4 4 L20 20"/>',
    "camera": '<path d="M4 8.5 A2 2 0 0 1 6 6.5 H8 L9.5 4.5 H14.5 L16 6.5 H18 A2 2 0 0 1 20 8.5 V17 A2 2 0 0 1 18 19 H6 A2 2 0 0 1 4 17 Z"/><circle cx="12" cy="12.5" r="3.5"/>',
    "arrow-right": '<path d="M4 12 H19 M13 6 L19 12 L13 18"/>',
    "arrow-left": '<path d="M20 12 H5 M11 6 L5 12 L11 18"/>',
    "question-mark": '<path d="M8.5 8.5 A3.5 3.5 0 1 1 13.5 11.6 C12.5 12.2 12 13 12 14.2"/><circle cx="12" cy="18.3" r="0.6" fill="#FFFFFF"/>',
    "house": '<path d="M4 11 L12 4 L20 11 M6 9.5 V20 H18 V9.5 M10 20 V14.5 H14 V20"/>',
    "xmark": '<path d="M6 6 L18 18 M18 6 L6 18"/>',
}


def symbol(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24" fill="none" '
            'stroke="#FFFFFF" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round">' + body + "</svg>\n")


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else "assets")
    images = root / "images"
    art = {
        "ScreenLock3D": lock(), "ScreenApps3D": apps(), "CommitmentPaper3D": paper(), "Pencil3D": pencil(),
        "SidebarHouse3D": sidebar_house(), "SidebarProgress3D": sidebar_progress(),
        "SidebarSettings3D": sidebar_settings(), "Account3D": account(), "PlanClock3D": clock(),
        "PlanShield3D": shield(), "ScreenHourglass3D": hourglass(), "AppPlaceholder": placeholder(),
        "MomentSun3D": sun(), "ProtectMoon3D": moon(), "ProtectLeaf3D": leaf(), "ZuzezavOvaz3I": presets(),
    }
    for name, text in art.items():
        (images / f"{name}.svg").write_text(text)
    for name, body in SYMBOLS.items():
        (images / f"symbol-{name}.svg").write_text(symbol(body))
    (root / "icons").mkdir(exist_ok=True)
    (root / "icons" / "com.trevanholt.Quorvanel.svg").write_text(app_icon())


if __name__ == "__main__":
    main()
