#!/usr/bin/env bash
# Draws the program's pictures with ImageMagick. Output is committed; run
# again only after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/../resources/res"
# No time stamps in the files, so drawing again changes nothing unless a
# drawing changed.
C="convert -define png:exclude-chunk=date,time"

# Program icon: a blue rounded tile with a white screen and a cast arc.
# Drawn on a 64-unit grid and scaled, so every size is the same drawing.
# icon_tile SIZE FILE [casting]: with "casting" a green disc with a white
# arc sits in the lower right corner (the tray's sign that a cast runs).
icon_tile() {
  local s=$1 k
  k=$(awk "BEGIN{print $1/64}")
  local args=(-size "${s}x${s}" xc:none -draw "scale $k,$k fill '#1B89CA' roundrectangle 2,2 61,61 12,12"
    -draw "scale $k,$k fill none stroke white stroke-width 4 roundrectangle 12,14 52,42 3,3"
    -draw "scale $k,$k stroke white stroke-width 4 line 24,52 40,52 line 32,44 32,52"
    -draw "scale $k,$k fill white stroke none circle 32,28 32,23")
  if [ "${3:-}" = casting ]; then
    args+=(-draw "scale $k,$k fill '#2EB872' stroke white stroke-width 3 circle 47,47 47,31"
      -draw "scale $k,$k fill none stroke white stroke-width 3 arc 37,37 57,57 180,270"
      -draw "scale $k,$k fill white stroke none circle 47,47 47,43")
  fi
  $C "${args[@]}" "$2"
}
icon_tile 64 res/icon.png
icon_tile 64 res/icon_casting.png casting
# The same drawing for the desktop's menus and docks.
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "../icons/hicolor/${size}x${size}/apps"
  icon_tile "$size" "../icons/hicolor/${size}x${size}/apps/org.lumivex.Lumivex.png"
done

# Close button, three states: an x on transparent, white, pale and red.
draw_x() { # file background stroke
  $C -size 30x30 xc:"$2" -stroke "$3" -strokewidth 2 -draw 'line 10,10 20,20' -draw 'line 20,10 10,20' "$1"
}
draw_x x-normal.png none white
draw_x x-hover.png '#3A9BD5' white
draw_x x-click.png '#E04343' white
