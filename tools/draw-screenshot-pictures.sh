#!/usr/bin/env bash
# Draws the preview's screenshot button with ImageMagick. Output is
# committed; run again only after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/../resources/res"
C="convert -define png:exclude-chunk=date,time"

# A white camera with a dark rim, so that it reads on any picture of the
# receiver's screen: body, lens, and the bump of the viewfinder. Drawn at
# four times the size and scaled down for smooth edges.
$C -size 128x128 xc:none \
   -fill white -stroke '#3A3F45' -strokewidth 6 \
   -draw 'roundrectangle 44,26 84,44 6,6' \
   -draw 'roundrectangle 12,36 116,106 14,14' \
   -fill '#3A3F45' -stroke none -draw 'circle 64,71 64,43' \
   -fill white -draw 'circle 64,71 64,51' \
   -fill '#3A3F45' -draw 'circle 64,71 64,61' \
   -fill '#019CDE' -draw 'circle 100,52 100,47' \
   -resize 32x32 ic_desktopMirror_screenshot.png
