#!/usr/bin/env bash
# Draws the program's pictures with ImageMagick. Output is committed; run
# again only after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/../resources/res"
C=convert

# Program icon: a blue rounded tile with a white screen and a cast arc.
$C -size 64x64 xc:none -fill '#1B89CA' -draw 'roundrectangle 2,2 61,61 12,12' \
   -fill none -stroke white -strokewidth 4 -draw 'roundrectangle 12,14 52,42 3,3' \
   -stroke white -strokewidth 4 -draw 'line 24,52 40,52' -draw 'line 32,44 32,52' \
   -fill white -stroke none -draw 'circle 32,28 32,23' res/icon.png

# Close button, three states: an x on transparent, white, pale and red.
draw_x() { # file background stroke
  $C -size 30x30 xc:"$2" -stroke "$3" -strokewidth 2 -draw 'line 10,10 20,20' -draw 'line 20,10 10,20' "$1"
}
draw_x x-normal.png none white
draw_x x-hover.png '#3A9BD5' white
draw_x x-click.png '#E04343' white
