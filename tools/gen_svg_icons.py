#!/usr/bin/env python3
"""Writes the interface icons (SVG documents) under resources/icons/.

The icons that the editor recolours (chevrons, close cross, cable plug) are drawn in pure black, the colour the
recolouring replaces. The unused ids get a small valid document each.

    gen_svg_icons.py [RESOURCES_DIR]

Standard library only.
"""

import os
import sys


def svg(view, body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 %d %d" width="%d" height="%d">\n%s\n</svg>\n'
            % (view, view, view, view, body))


ICONS = {
    # Update available: a download arrow into a tray inside a ring, 512 view box.
    "64008_update_available.svg": svg(512, """  <circle cx="256" cy="256" r="236" fill="#1b3044"/>
  <circle cx="256" cy="256" r="216" fill="none" stroke="#f1e7d0" stroke-width="12"/>
  <path d="M256 110 V300" stroke="#f1e7d0" stroke-width="36" stroke-linecap="round" fill="none"/>
  <path d="M176 236 L256 318 L336 236" stroke="#f1e7d0" stroke-width="36" stroke-linecap="round" stroke-linejoin="round" fill="none"/>
  <path d="M146 322 V370 H366 V322" stroke="#c0352f" stroke-width="30" stroke-linecap="round" stroke-linejoin="round" fill="none"/>"""),
    # Frame collapse button: chevron up / chevron down, black.
    "64009_chevron_up.svg": svg(24, """  <path d="M5 15.5 L12 8.5 L19 15.5" fill="none" stroke="#000000" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>"""),
    "64010_chevron_down.svg": svg(24, """  <path d="M5 8.5 L12 15.5 L19 8.5" fill="none" stroke="#000000" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>"""),
    # Control-panel header: a small knob with its pointer, light grey on the dark header.
    "64011_panel_header.svg": svg(24, """  <circle cx="12" cy="12" r="10" fill="none" stroke="#d8dde3" stroke-width="2"/>
  <circle cx="12" cy="12" r="6" fill="#d8dde3"/>
  <path d="M12 12 L16 8" stroke="#2c353e" stroke-width="2" stroke-linecap="round"/>"""),
    # Close button of the right panel: a cross, black.
    "64012_close_cross.svg": svg(24, """  <path d="M6 6 L18 18 M18 6 L6 18" fill="none" stroke="#000000" stroke-width="2.4" stroke-linecap="round"/>"""),
    # Input muted: a jack plug with its cable, black on a 100 x 100 view box.
    "64019_cable_plug.svg": svg(100, """  <g transform="rotate(40 50 50)" fill="#000000">
    <path d="M50 98 C 50 90, 50 86, 50 80" fill="none" stroke="#000000" stroke-width="7" stroke-linecap="round"/>
    <rect x="37" y="52" width="26" height="30" rx="6"/>
    <rect x="41" y="43" width="18" height="7" rx="1.5"/>
    <rect x="45.5" y="20" width="9" height="21"/>
    <rect x="45.5" y="14" width="9" height="4"/>
    <ellipse cx="50" cy="9" rx="4.5" ry="5.5"/>
  </g>"""),
    # Seasonal decorations of the panel's top right corner: a winter star and a pumpkin.
    "64031_winter_star.svg": svg(64, """  <g stroke="#eaf4ff" stroke-width="3.2" stroke-linecap="round" fill="none">
    <path d="M32 6 V58 M9.5 19 L54.5 45 M9.5 45 L54.5 19"/>
    <path d="M26 10 L32 16 L38 10 M26 54 L32 48 L38 54"/>
    <path d="M9 26 L17 24 L15 16 M55 38 L47 40 L49 48"/>
    <path d="M9 38 L17 40 L15 48 M55 26 L47 24 L49 16"/>
  </g>
  <circle cx="32" cy="32" r="4.5" fill="#ffd66b"/>"""),
    "64032_pumpkin.svg": svg(64, """  <path d="M32 16 C 30 10, 33 6, 38 5" fill="none" stroke="#4e7a2c" stroke-width="4" stroke-linecap="round"/>
  <ellipse cx="20" cy="37" rx="14" ry="19" fill="#d9661f"/>
  <ellipse cx="44" cy="37" rx="14" ry="19" fill="#d9661f"/>
  <ellipse cx="32" cy="37" rx="13" ry="20" fill="#ee7d2a"/>
  <path d="M22 32 L27 27 L29 33 Z M42 32 L37 27 L35 33 Z" fill="#3a1a06"/>
  <path d="M21 42 Q32 52 43 42 L39 44 L36 41 L32 45 L28 41 L25 44 Z" fill="#3a1a06"/>"""),
}

UNUSED = [64014, 64015, 64016, 64017, 64018, 64020, 64021, 64022, 64023, 64024, 64025, 64026, 64027, 64028, 64029,
          64030, 64039, 64040, 64041, 64042]


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    resources = argv[1] if len(argv) > 1 else os.path.join(here, "..", "resources")
    folder = os.path.join(resources, "icons")
    os.makedirs(folder, exist_ok=True)
    for name, text in ICONS.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    for rid in UNUSED:
        body = '  <circle cx="12" cy="12" r="9" fill="none" stroke="#000000" stroke-width="2"/>'
        with open(os.path.join(folder, "%d_unused.svg" % rid), "w", encoding="utf-8", newline="\n") as f:
            f.write(svg(24, body))
    print("wrote %d icons into %s" % (len(ICONS) + len(UNUSED), folder))


if __name__ == "__main__":
    main(sys.argv)
