#!/usr/bin/env python3
"""Makes the sample's title screen: a picture of 320 x 224 pixels in 16 console colours drawn here
(sky, sun, mountains, ground and the word GENESIS), cut by MAPPNG into tiles and a plane map, the
map compressed by ENIPACK and the tiles by NEMPACK, as a game would hold them.

    make_title.py TOOLS_DIR SAMPLE_DIR

Writes SAMPLE_DIR/title.eni, title.nem and title.pal (the console's words). Needs Pillow."""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

# The 16 colours, 3 bits a channel (red, green, blue).
COLOURS = [(0, 0, 0), (0, 0, 2), (0, 1, 4), (1, 3, 6), (3, 5, 7), (7, 7, 3), (7, 5, 0), (7, 3, 0),
           (1, 4, 1), (0, 3, 0), (0, 2, 0), (3, 2, 1), (2, 1, 0), (7, 7, 7), (5, 5, 5), (6, 2, 2)]


def shown(c):
    return (c * 255 + 3) // 7


def picture():
    image = Image.new("P", (320, 224), 0)
    image.putpalette([shown(c) for colour in COLOURS for c in colour] + [0] * (768 - 48))
    draw = ImageDraw.Draw(image)
    for band, colour in enumerate([1, 2, 3, 4]):
        draw.rectangle([0, band * 32, 319, band * 32 + 31], fill=colour)
    draw.rectangle([0, 128, 319, 223], fill=4)
    draw.ellipse([230, 30, 290, 90], fill=5)
    draw.ellipse([240, 40, 280, 80], fill=6)
    draw.polygon([(0, 160), (60, 90), (120, 160)], fill=11)
    draw.polygon([(80, 160), (170, 70), (260, 160)], fill=12)
    draw.polygon([(150, 70), (170, 70), (185, 85), (155, 85)], fill=13)
    draw.polygon([(200, 160), (270, 100), (320, 150), (320, 160)], fill=11)
    draw.rectangle([0, 160, 319, 223], fill=9)
    for x in range(0, 320, 16):
        draw.rectangle([x, 160, x + 7, 167], fill=8)
    draw.rectangle([0, 200, 319, 223], fill=10)
    text = Image.new("P", (60, 12), 0)
    ImageDraw.Draw(text).text((0, 0), "GENESIS", fill=1, font=ImageFont.load_default())
    text = text.resize((240, 48), Image.NEAREST)
    for y in range(48):
        for x in range(240):
            if text.getpixel((x, y)):
                image.putpixel((40 + x, min(170 + y, 223)), 13)
    return image


def main():
    tools, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    words = bytearray()
    for red, green, blue in COLOURS:
        word = blue << 9 | green << 5 | red << 1
        words += bytes([word >> 8, word & 0xFF])
    with tempfile.TemporaryDirectory() as folder:
        picture().save(os.path.join(folder, "title.png"))
        open(os.path.join(sample, "title.pal"), "wb").write(words)

        def run(*arguments):
            subprocess.run([os.path.join(tools, arguments[0]), *arguments[1:]], cwd=folder, check=True,
                           stdout=subprocess.DEVNULL)

        run("MAPPNG", "title.png", "title-map.bin", "-t", "title-tiles.bin")
        run("ENIPACK", "title-map.bin", os.path.join(sample, "title.eni"))
        run("NEMPACK", "title-tiles.bin", os.path.join(sample, "title.nem"))


if __name__ == "__main__":
    main()
