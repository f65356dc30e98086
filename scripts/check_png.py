#!/usr/bin/env python3
"""Reads pictures made by TILEPNG with an independent reader (Pillow) and checks them: size,
indexed colour, palette, transparency of colour 0, the tile count chunk and pixel indexes.

    check_png.py TOOLS_DIR [PNG ...]

With PNG files given, only checks that each opens as an indexed picture of 16 colours and is
consistent; without, makes its own tiles and palette and checks every detail. Exits 77 (skipped)
when Pillow is not installed."""
import os
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    print("Pillow is not installed: skipped")
    sys.exit(77)


def shown(c):
    return (c * 255 + 3) // 7


def check_any(path):
    with Image.open(path) as picture:
        picture.load()
        assert picture.mode == "P", f"{path}: mode {picture.mode}"
        assert picture.size[0] % 8 == 0 and picture.size[1] % 8 == 0, f"{path}: size {picture.size}"
        assert max(picture.getdata()) < 16, f"{path}: an index above 15"
        assert int(picture.info["Tiles"]) <= (picture.size[0] // 8) * (picture.size[1] // 8), path


def main():
    tools = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2:
        for path in sys.argv[2:]:
            check_any(path)
        print(f"{len(sys.argv) - 2} passed, 0 failed")
        return
    passed = 0
    with tempfile.TemporaryDirectory() as folder:
        count = 23
        tiles = bytearray()
        for t in range(count):
            for y in range(8):
                for x in range(0, 8, 2):
                    tiles.append(((t + x + y) % 16) << 4 | ((t + x + 1 + y) % 16))
        open(os.path.join(folder, "art.bin"), "wb").write(tiles)
        # Palette line 1: colour i is red i % 8, green (i * 3) % 8, blue 7 - i % 8.
        palette = bytearray(32)
        for i in range(16):
            word = ((7 - i % 8) << 9) | (((i * 3) % 8) << 5) | ((i % 8) << 1)
            palette += bytes([word >> 8, word & 0xFF])
        open(os.path.join(folder, "colours.pal"), "wb").write(palette)

        def make(*options):
            out = os.path.join(folder, "art.png")
            subprocess.run([os.path.join(tools, "TILEPNG"), "art.bin", "art.png", *options], cwd=folder,
                           check=True, stdout=subprocess.DEVNULL)
            return Image.open(out)

        # Default: 16 tiles wide, 16 greys, colour 0 transparent.
        with make() as picture:
            assert picture.mode == "P" and picture.size == (128, 16), (picture.mode, picture.size)
            assert picture.info.get("transparency") in (0, b"\x00"), picture.info
            assert picture.info["Tiles"] == str(count)
            colours = picture.getpalette()[:48]
            assert colours == [v for i in range(16) for v in (i * 17,) * 3], colours
            for t, x, y in [(0, 0, 0), (5, 3, 7), (16, 6, 2), (22, 7, 7)]:
                px = (t % 16) * 8 + x
                py = (t // 16) * 8 + y
                assert picture.getpixel((px, py)) == (t + x + y) % 16, (t, x, y)
            assert picture.getpixel((127, 15)) == 0  # padding of the last row
            passed += 1
        # A palette line, opaque colour 0, 5 tiles wide.
        with make("-c", "colours.pal", "-l", "1", "-o", "-w", "5") as picture:
            assert picture.size == (40, 40), picture.size
            assert "transparency" not in picture.info, picture.info
            colours = picture.getpalette()[:48]
            expected = [v for i in range(16) for v in (shown(i % 8), shown((i * 3) % 8), shown(7 - i % 8))]
            assert colours == expected, colours
            assert picture.getpixel((8 * 2 + 1, 8 * 4 + 3)) == (22 + 1 + 3) % 16
            passed += 1
        # Sprites of 2 x 3 tiles, column by column: tile 4 is the right column's second.
        with make("-s", "2x3") as picture:
            assert picture.size == (128, 24), picture.size
            assert picture.getpixel((8 + 2, 8 + 5)) == (4 + 2 + 5) % 16
            passed += 1
        passed += check_paint_program_round_trips(tools, folder, tiles)
    print(f"{passed} passed, 0 failed")


def check_paint_program_round_trips(tools, folder, tiles):
    """Pictures re-saved by a paint program (Pillow here) come back as the same tiles when their
    colours are exact, and are refused when they are not."""
    def tilepng(*arguments):
        return subprocess.run([os.path.join(tools, "TILEPNG"), *arguments], cwd=folder,
                              stdout=subprocess.PIPE, text=True)

    # Black at 0 and 1, as in much real art: colour i is blue i % 8, green i // 2 from 2 on.
    palette = bytearray(4)
    for i in range(2, 16):
        palette += bytes([i % 8 << 1, (i // 2 % 8) << 5])
    open(os.path.join(folder, "black.pal"), "wb").write(palette)
    assert tilepng("art.bin", "art.png", "-c", "black.pal").returncode == 0
    with Image.open(os.path.join(folder, "art.png")) as picture:
        picture.convert("RGBA").save(os.path.join(folder, "rgba.png"))
        picture.convert("L").save(os.path.join(folder, "luminance.png"))
    # RGBA: transparent is 0, opaque black 1, every other colour exact.
    run = tilepng("rgba.png", "rgba.bin", "-c", "black.pal", "-n", "23")
    assert run.returncode == 0, run.stdout
    assert open(os.path.join(folder, "rgba.bin"), "rb").read() == tiles
    # Greys by luminance are no colours of the palette.
    run = tilepng("luminance.png", "luminance.bin", "-c", "black.pal")
    assert run.returncode == 255 and "which is not in the palette" in run.stdout, run.stdout
    assert not os.path.exists(os.path.join(folder, "luminance.bin"))
    # The grey ramp saved as greyscale comes back exactly: its greys are exact. The paint program
    # dropped the tile count, so every place is written and the report says so.
    assert tilepng("art.bin", "grey.png").returncode == 0
    with Image.open(os.path.join(folder, "grey.png")) as picture:
        picture.convert("L").save(os.path.join(folder, "grey-l.png"))
    run = tilepng("grey-l.png", "grey.bin")
    assert run.returncode == 0, run.stdout
    assert "The picture holds no tile count: all 32 places written" in run.stdout, run.stdout
    assert open(os.path.join(folder, "grey.bin"), "rb").read() == tiles + bytes(9 * 32)
    return 3


if __name__ == "__main__":
    main()
