#!/usr/bin/env bash
# Draws the pictures of the application-window chooser with ImageMagick.
# Output is committed; run again only after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/../resources/res"
C="convert -define png:exclude-chunk=date,time"

# A window without an icon of its own: a small grey window with a blue
# title strip.
$C -size 32x32 xc:none -fill '#F4F6F8' -stroke '#7A8794' -strokewidth 2 \
   -draw 'roundrectangle 3,5 28,27 3,3' -stroke none -fill '#1B89CA' -draw 'rectangle 4,6 27,11' \
   -fill white -draw 'rectangle 23,7 25,9' app_window_default.png
