#!/usr/bin/env bash
# Draws the pictures of the mirroring controls with ImageMagick. Output is
# committed; run again only after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/../resources/res"
C="convert -define png:exclude-chunk=date,time"
BLUE='#1882DD'
DARK='#004B87'

# Resume (shown while the cast is paused): a play triangle, in the same
# circle as the pause button beside it.
$C -size 48x48 xc:none -fill "$BLUE" -draw 'circle 24,24 24,2' -fill white \
   -draw 'polygon 19,14 19,34 34,24' ic_start_normal.png
$C -size 48x48 xc:none -fill "$DARK" -draw 'circle 24,24 24,2' -fill white \
   -draw 'polygon 19,14 19,34 34,24' ic_start_pressed.png
