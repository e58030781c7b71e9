#!/usr/bin/python3
"""Makes the program's phonetic font from DejaVu Sans.

The phonetic keyboard types plain ASCII key texts ("i:", "A", "tF", "5" ...) and shows
them in the font "STE01_01 Phonetic", in which those characters draw as the symbols of
the English phonetic alphabet (the classic dictionary notation). Every character the
keyboard does not use keeps its DejaVu Sans glyph, so brackets, letters and digits
around a transcription look as in the base font.

    MakePhoneticFont.py <DejaVuSans.ttf> <output.ttf>
"""
import sys

from fontTools.ttLib import TTFont

FAMILY = "STE01_01 Phonetic"
POSTSCRIPT = "STE01_01Phonetic"

# Typed character -> the phonetic symbol it shows.
SYMBOLS = {
    ":": 0x02D0,  # length mark: i: a: C: u: E:
    "5": 0x02C8,  # primary stress
    "7": 0x02CC,  # secondary stress
    "A": 0x00E6,  # ae
    "a": 0x0251,  # open back a (a: and the a of ai, au)
    "C": 0x0254,  # open o
    "E": 0x0259,  # schwa
    "Q": 0x028C,  # turned v
    "Z": 0x025B,  # open e (ZE)
    "W": 0x03B8,  # theta
    "T": 0x00F0,  # eth
    "F": 0x0283,  # esh (F, tF)
    "V": 0x0292,  # ezh (V, dV)
    "N": 0x014B,  # eng
}

# The name records a font that is no longer DejaVu Sans must change; the copyright
# notice and the licence (IDs 0, 13, 14) stay, as the licence asks.
RENAMED = {
    1: FAMILY,
    2: "Regular",
    3: FAMILY,
    4: FAMILY,
    6: POSTSCRIPT,
    10: "Phonetic symbols on the keys of the phonetic keyboard; made from DejaVu Sans.",
    16: FAMILY,
    17: "Regular",
}


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: MakePhoneticFont.py <DejaVuSans.ttf> <output.ttf>\n")
        return 2
    font = TTFont(argv[1])
    font.recalcTimestamp = False  # the same input gives the same bytes
    best = font.getBestCmap()
    for char, symbol in SYMBOLS.items():
        if symbol not in best:
            sys.stderr.write("MakePhoneticFont: base font lacks U+%04X\n" % symbol)
            return 1
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for char, symbol in SYMBOLS.items():
            if ord(char) in table.cmap:
                table.cmap[ord(char)] = best[symbol]

    names = font["name"]
    for name_id in RENAMED:
        names.removeNames(nameID=name_id)
    for name_id, text in RENAMED.items():
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    font.save(argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
