#!/usr/bin/env python3
"""Makes the small faces the font tests bring, from Debian's fonts-liberation2.

The serif faces stay TrueType, the sans faces get CFF outlines, so that the
tests cover both kinds the PDF writer embeds. They are cut down to Latin-1
and the Greek sigma, and renamed: the licence reserves the original names.
Run once by hand (python3-fonttools); the output is committed.
"""
import sys
from pathlib import Path

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont

SOURCE = Path("/usr/share/fonts/truetype/liberation2")
OUT = Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "fonts"
CHARACTERS = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + [0x3C3]

FACES = [
    # source, family, style, file, CFF outlines
    ("LiberationSerif-Regular.ttf", "Bornelle Essai Serif", "Regular", "EssaiSerif-Regular.ttf", False),
    ("LiberationSerif-Bold.ttf", "Bornelle Essai Serif", "Bold", "EssaiSerif-Bold.ttf", False),
    ("LiberationSerif-Italic.ttf", "Bornelle Essai Serif", "Italic", "EssaiSerif-Italic.ttf", False),
    ("LiberationSerif-BoldItalic.ttf", "Bornelle Essai Serif", "Bold Italic", "EssaiSerif-BoldItalic.ttf", False),
    ("LiberationSans-Regular.ttf", "Bornelle Essai Sans", "Regular", "EssaiSans-Regular.otf", True),
    ("LiberationSans-Bold.ttf", "Bornelle Essai Sans", "Bold", "EssaiSans-Bold.otf", True),
]


def cut_down(path):
    options = subset.Options()
    options.name_IDs = []
    options.layout_features = []
    options.hinting = False
    options.notdef_outline = True
    font = TTFont(path)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=CHARACTERS)
    subsetter.subset(font)
    for tag in ("GSUB", "GPOS", "GDEF", "kern", "gasp", "DSIG", "hdmx", "LTSH", "VDMX"):
        if tag in font:
            del font[tag]
    return font


def name_strings(family, style):
    postscript = family.replace(" ", "") + "-" + style.replace(" ", "")
    return {
        "copyright": "Copyright (c) 2012 Red Hat, Inc.; Digitized data copyright (c) 2010 Google Corporation",
        "familyName": family,
        "styleName": style,
        "uniqueFontIdentifier": postscript,
        "fullName": family + " " + style,
        "psName": postscript,
        "licenseDescription": "SIL Open Font License, Version 1.1 (OFL.txt)",
    }


def with_cff_outlines(font, family, style):
    glyph_order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    charstrings = {}
    for name in glyph_order:
        pen = T2CharStringPen(font["hmtx"][name][0], glyph_set)
        glyph_set[name].draw(pen)
        charstrings[name] = pen.getCharString()
    builder = FontBuilder(font["head"].unitsPerEm, isTTF=False)
    builder.setupGlyphOrder(glyph_order)
    builder.setupCharacterMap(font.getBestCmap())
    postscript = family.replace(" ", "") + "-" + style.replace(" ", "")
    builder.setupCFF(postscript, {"FullName": family + " " + style}, charstrings, {})
    builder.setupHorizontalMetrics({name: font["hmtx"][name] for name in glyph_order})
    hhea = font["hhea"]
    builder.setupHorizontalHeader(ascent=hhea.ascent, descent=hhea.descent)
    builder.setupNameTable(name_strings(family, style))
    os2 = font["OS/2"]
    builder.setupOS2(usWeightClass=os2.usWeightClass, fsSelection=os2.fsSelection,
                     sTypoAscender=os2.sTypoAscender, sTypoDescender=os2.sTypoDescender,
                     sTypoLineGap=os2.sTypoLineGap, usWinAscent=os2.usWinAscent, usWinDescent=os2.usWinDescent,
                     achVendID="BRNL")
    builder.setupPost()
    builder.font["head"].macStyle = font["head"].macStyle
    return builder.font


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for source, family, style, file, cff in FACES:
        font = cut_down(SOURCE / source)
        if cff:
            font = with_cff_outlines(font, family, style)
        else:
            font["name"].names = []
            strings = name_strings(family, style)
            ids = {"copyright": 0, "familyName": 1, "styleName": 2, "uniqueFontIdentifier": 3, "fullName": 4,
                   "psName": 6, "licenseDescription": 13}
            for key, value in strings.items():
                font["name"].setName(value, ids[key], 3, 1, 0x409)
                font["name"].setName(value, ids[key], 1, 0, 0)
            font["OS/2"].achVendID = "BRNL"
        font.save(OUT / file)
        print(OUT / file, (OUT / file).stat().st_size, "bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
