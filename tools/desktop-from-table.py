#!/usr/bin/env python3
"""Writes the desktop entry and the AppStream metainfo from their templates,
with every language of resources/i18n/desktop.tsv.

In a .desktop template a line "@Key@" becomes "Key=<en>" followed by
"Key[<locale>]=<text>" for the other languages. In a metainfo template a
line "<tag>@Key@</tag>" becomes one element per language, the others with
xml:lang. "@VERSION@" is replaced by --version.

    desktop-from-table.py --table TSV --version V --out DIR TEMPLATE.in ...
"""
import argparse
import re
import sys
from pathlib import Path
from xml.sax.saxutils import escape

LANGS = ["en", "de", "es", "fr", "ro", "ru", "tw", "zh"]
LOCALE = {"de": "de", "es": "es", "fr": "fr", "ro": "ro", "ru": "ru", "tw": "zh_TW", "zh": "zh_CN"}


def read_table(path):
    lines = Path(path).read_text(encoding="utf-8").splitlines()
    if lines[0].split("\t") != ["context", "source"] + LANGS:
        sys.exit(f"{path}: bad header")
    texts = {}
    for n, line in enumerate(lines[1:], start=2):
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if len(cells) != 2 + len(LANGS) or any(not c for c in cells):
            sys.exit(f"{path}:{n}: every row needs all {2 + len(LANGS)} cells")
        texts[cells[1]] = dict(zip(LANGS, cells[2:]))
    return texts


def expand_desktop(line, texts):
    m = re.fullmatch(r"@(\w+)@", line)
    if not m:
        return [line]
    t = texts[m.group(1)]
    return [f"{m.group(1)}={t['en']}"] + [f"{m.group(1)}[{LOCALE[l]}]={t[l]}" for l in LANGS[1:]]


def expand_xml(line, texts):
    m = re.fullmatch(r"(\s*)<(\w+)>@(\w+)@</\2>", line)
    if not m:
        return [line]
    indent, tag, key = m.groups()
    t = texts[key]
    out = [f"{indent}<{tag}>{escape(t['en'])}</{tag}>"]
    out += [f'{indent}<{tag} xml:lang="{LOCALE[l]}">{escape(t[l])}</{tag}>' for l in LANGS[1:]]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--table", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("templates", nargs="+")
    a = ap.parse_args()
    texts = read_table(a.table)
    Path(a.out).mkdir(parents=True, exist_ok=True)
    for tpl in a.templates:
        name = Path(tpl).name
        if not name.endswith(".in"):
            sys.exit(f"{tpl}: a template ends in .in")
        expand = expand_desktop if name.endswith(".desktop.in") else expand_xml
        lines = []
        for line in Path(tpl).read_text(encoding="utf-8").replace("@VERSION@", a.version).splitlines():
            lines += expand(line, texts)
        Path(a.out, name[:-3]).write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
