#!/usr/bin/env python3
"""Writes <out>/<area>_<lang>.ts from resources/i18n/<area>.tsv.

The table is tab-separated with the header
    context  source  en  de  es  fr  ro  ru  tw  zh
one row per user-visible text. Keeping the texts of one area side by side
makes a missing translation easy to spot. The tables are the only source:
the build runs this script into its own folder and lrelease compiles the
.ts files it writes.

    ts-from-table.py --out DIR [TABLE ...]
"""
import sys
from pathlib import Path
from xml.sax.saxutils import escape

LANGS = ["en", "de", "es", "fr", "ro", "ru", "tw", "zh"]
QT_LANG = {"en": "en_US", "de": "de_DE", "es": "es_ES", "fr": "fr_FR", "ro": "ro_RO",
           "ru": "ru_RU", "tw": "zh_TW", "zh": "zh_CN"}


def unescape(cell):
    return cell.replace("\\n", "\n").replace("\\t", "\t")


def main(table, out_dir):
    rows = []
    lines = Path(table).read_text(encoding="utf-8").splitlines()
    header = lines[0].split("\t")
    if header != ["context", "source"] + LANGS:
        sys.exit(f"{table}: bad header {header}")
    for n, line in enumerate(lines[1:], start=2):
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if len(cells) != len(header) or any(not c for c in cells):
            sys.exit(f"{table}:{n}: every row needs all {len(header)} cells")
        rows.append([unescape(c) for c in cells])
    area = Path(table).stem
    for i, lang in enumerate(LANGS):
        out = ['<?xml version="1.0" encoding="utf-8"?>', '<!DOCTYPE TS>',
               f'<TS version="2.1" language="{QT_LANG[lang]}">']
        contexts = {}
        for r in rows:
            contexts.setdefault(r[0], []).append(r)
        for ctx, items in contexts.items():
            out.append("<context>")
            out.append(f"    <name>{escape(ctx)}</name>")
            for r in items:
                out.append("    <message>")
                out.append(f"        <source>{escape(r[1])}</source>")
                out.append(f"        <translation>{escape(r[2 + i])}</translation>")
                out.append("    </message>")
            out.append("</context>")
        out.append("</TS>")
        Path(out_dir, f"{area}_{lang}.ts").write_text("\n".join(out) + "\n", encoding="utf-8")


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) < 2 or args[0] != "--out":
        sys.exit("usage: ts-from-table.py --out DIR [TABLE ...]")
    out_dir = Path(args[1])
    out_dir.mkdir(parents=True, exist_ok=True)
    tables = args[2:] or sorted(str(p) for p in Path(__file__).resolve().parent.parent.glob("resources/i18n/*.tsv"))
    for t in tables:
        main(t, out_dir)
