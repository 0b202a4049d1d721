#!/usr/bin/env bash
# The menu entry, its icon and the AppStream metainfo: both files validate,
# `cmake --install` puts everything where desktops look, and the installed
# icons are the window's own drawing at every size.
#   check-desktop-files.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
id=org.lumivex.Lumivex
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --component desktop --prefix "$prefix" >/dev/null
desk=$prefix/share/applications/$id.desktop
meta=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$desk" ] || fail "no $desk"
[ -f "$meta" ] || fail "no $meta"

desktop-file-validate "$desk" || fail "desktop-file-validate"
appstreamcli validate --no-net "$meta" || fail "appstreamcli validate"

# The entry starts the installed program and names the installed icon.
grep -qx 'Exec=lumivex' "$desk" || fail "Exec"
grep -qx "Icon=$id" "$desk" || fail "Icon"
# Every language of the tables is there, in both files.
for l in de es fr ro ru zh_TW zh_CN; do
  grep -q "^Comment\[$l\]=" "$desk" || fail "Comment[$l] missing"
  grep -q "<summary xml:lang=\"$l\">" "$meta" || fail "summary $l missing"
done
grep -q '@' "$desk" "$meta" && fail "unexpanded placeholder"

for s in 16 22 24 32 48 64 128 256 512; do
  png=$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png
  [ -f "$png" ] || fail "no ${s}x${s} icon"
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${s}x${s}" ] || fail "${s}x${s} icon is $got"
done
# The window and the tray use the same drawing.
cmp -s "$prefix/share/icons/hicolor/64x64/apps/$id.png" "$src/resources/res/res/icon.png" ||
  fail "the 64x64 icon differs from the window's icon"
echo "desktop files: ok"
