#!/usr/bin/env bash
# Draws the pictures of the older window's pieces with ImageMagick. Output is
# committed; run again only after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/../legacy/res"
BLUE='#1882DD'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Loading animation: twelve frames of eight dots on a ring, the bright dot
# walking round with a fading tail. 48x48, transparent, 80 ms a frame.
frames=()
for f in $(seq 0 11); do
  args=()
  for d in $(seq 0 7); do
    # Distance of this dot behind the head, 0..7.
    lag=$(( (f * 8 / 12 - d + 16) % 8 ))
    alpha=$(awk -v l="$lag" 'BEGIN { printf "%.2f", (l > 5 ? 0.15 : 1.0 - l * 0.15) }')
    read -r x y < <(awk -v d="$d" 'BEGIN { a = d * 3.14159265 / 4; printf "%.1f %.1f\n", 24 + 16 * sin(a), 24 - 16 * cos(a) }')
    r=$(awk -v l="$lag" 'BEGIN { printf "%.1f", (l == 0 ? 5 : 4) }')
    # GIF keeps no partial transparency: fade towards a pale blue instead.
    col=$(awk -v a="$alpha" 'BEGIN { printf "#%02X%02X%02X", 24 * a + 214 * (1 - a), 130 * a + 232 * (1 - a), 221 * a + 250 * (1 - a) }')
    args+=(-fill "$col" -draw "circle $x,$y $(awk -v x="$x" -v r="$r" 'BEGIN{printf "%.1f", x + r}'),$y")
  done
  convert -size 48x48 xc:none "${args[@]}" "$tmp/f$(printf %02d "$f").png"
  frames+=("$tmp/f$(printf %02d "$f").png")
done
convert -dispose background -delay 8 -loop 0 "${frames[@]}" loader.gif
