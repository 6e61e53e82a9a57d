#!/usr/bin/env python3
"""Draws the desktop icons of the drop window, the same picture as the program's own icon
(shell/res/make_icon.py draws both): PNGs at the sizes of the hicolor theme, written to
icons/<size>x<size>/org.marlune.Marlune.png. Run it from this folder after the picture changes:
python3 make_icons.py"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell", "res"))
from make_icon import png_image, render  # noqa: E402

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
NAME = "org.marlune.Marlune.png"


def main():
    for size in SIZES:
        folder = os.path.join("icons", f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, NAME), "wb") as out:
            out.write(png_image(render(size)))


if __name__ == "__main__":
    main()
