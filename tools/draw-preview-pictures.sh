#!/usr/bin/env bash
# Draws the pictures of the receiver-screen preview and the annotation tools
# with ImageMagick. Output is committed; run again only after changing a
# drawing.
set -euo pipefail
cd "$(dirname "$0")/../resources/res"
mkdir -p res
C="convert -define png:exclude-chunk=date,time"
BLUE='#1882DD'
LIGHT='#9CCBF2'
DARK='#004B87'
GREY='#6B7580'

# Full-screen button (32x32, over any picture): a dark disc with four corner
# marks, pointing out (go full screen) or in (back to the window).
disc() { $C -size 32x32 xc:none -fill 'rgba(0,0,0,0.45)' -draw 'circle 16,16 16,1' "$@"; }
disc -fill none -stroke white -strokewidth 2.5 \
   -draw 'polyline 8,13 8,8 13,8' -draw 'polyline 19,8 24,8 24,13' \
   -draw 'polyline 24,19 24,24 19,24' -draw 'polyline 13,24 8,24 8,19' menu_fullscreen.png
disc -fill none -stroke white -strokewidth 2.5 \
   -draw 'polyline 8,13 13,13 13,8' -draw 'polyline 19,8 19,13 24,13' \
   -draw 'polyline 24,19 19,19 19,24' -draw 'polyline 13,24 13,19 8,19' menu_normal.png

# Tab at the right edge that brings the side panel in: a half-transparent
# rounded tab with a left chevron (45x99).
$C -size 45x99 xc:none -fill 'rgba(70,70,70,0.63)' -draw 'roundrectangle 4,0 60,98 14,14' \
   -fill none -stroke white -strokewidth 4 -draw 'stroke-linecap round stroke-linejoin round polyline 28,37 17,49 28,61' \
   res/icon_arrow_left.png

# Side panel buttons (40x40): close (right chevron), Home (a house), Back
# (a curved arrow); white, light blue while pressed.
panel() { # colour kind file
  case "$2" in
  close) $C -size 40x40 xc:none -fill none -stroke "$1" -strokewidth 4 \
           -draw 'stroke-linecap round stroke-linejoin round polyline 15,8 27,20 15,32' "$3" ;;
  home)  $C -size 40x40 xc:none -fill none -stroke "$1" -strokewidth 3 \
           -draw 'stroke-linejoin round polyline 4,20 20,5 36,20' \
           -draw 'stroke-linejoin round polyline 9,16 9,35 31,35 31,16' \
           -fill "$1" -stroke none -draw 'rectangle 17,24 23,35' "$3" ;;
  back)  $C -size 40x40 xc:none -fill none -stroke "$1" -strokewidth 3.5 \
           -draw 'arc 8,10 34,34 -90,90' -draw 'line 21,10 10,10' \
           -fill "$1" -stroke none -draw 'polygon 3,10 13,3 13,17' "$3" ;;
  esac
}
panel white close res/icon_arrow_right.png
panel "$LIGHT" close res/icon_arrow_right_pressed.png
panel white home res/icon_home_right_panel.png
panel "$LIGHT" home res/icon_home_right_panel_pressed.png
panel white back res/icon_right_panel_back.png
panel "$LIGHT" back res/icon_right_panel_back_pressed.png

# Pencil: the cursor over the annotation layer (17x17, tip at the
# bottom-left corner) and the reopen button's picture (64x64).
pencil() { # size file
  local s=$1 k
  k=$(( s ))
  $C -size "${s}x${s}" xc:none -fill "$BLUE" -stroke "$DARK" -strokewidth "$(( s / 24 + 1 ))" \
     -draw "polygon $(( k*20/64 )),$(( k*62/64 )) $(( k*2/64 )),$(( k*62/64 )) $(( k*2/64 )),$(( k*44/64 )) $(( k*44/64 )),$(( k*2/64 )) $(( k*62/64 )),$(( k*20/64 ))" \
     -fill '#F2D7A6' -stroke none \
     -draw "polygon $(( k*2/64 )),$(( k*62/64 )) $(( k*2/64 )),$(( k*46/64 )) $(( k*18/64 )),$(( k*62/64 ))" \
     -fill '#333333' -draw "polygon 0,$(( k - 1 )) 0,$(( k*56/64 )) $(( k*8/64 )),$(( k - 1 ))" "$2"
}
pencil 17 pencil2.png
pencil 64 open.png

# Annotation toolbar: pen, mouse pointer, clear (an eraser), 32x32.
$C -size 32x32 xc:none -fill white -stroke none \
   -draw 'polygon 20,4 28,12 12,28 4,28 4,20' -fill "$BLUE" -draw 'polygon 6,22 10,26 6,26' pen_stete.png
$C -size 32x32 xc:none -fill white -stroke "$GREY" -strokewidth 1.5 \
   -draw 'polygon 9,4 9,26 14,21 18,29 21,27 17,20 24,20' mouse_state.png
$C -size 32x32 xc:none -fill "$GREY" -stroke none \
   -draw 'polygon 17,4 29,16 18,27 6,15' -fill '#F08A8A' -draw 'polygon 6,15 12,21 8,25 2,19' \
   -fill "$GREY" -draw 'rectangle 2,28 30,29' clear.png

# Plain RGBA files without colour profiles (a grey-only drawing would
# otherwise be written as a grey PNG with an RGB profile, which libpng warns
# about).
for f in menu_fullscreen.png menu_normal.png res/icon_arrow_left.png res/icon_arrow_right.png \
         res/icon_arrow_right_pressed.png res/icon_home_right_panel.png res/icon_home_right_panel_pressed.png \
         res/icon_right_panel_back.png res/icon_right_panel_back_pressed.png \
         pencil2.png open.png pen_stete.png mouse_state.png clear.png; do
  $C "$f" -strip "PNG32:$f"
done
