#!/usr/bin/env bash
# Draws the main window's pictures with ImageMagick. Output is committed; run
# again only after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/../resources/res"
# No time stamps in the files, so drawing again changes nothing unless a
# drawing changed.
C="convert -define png:exclude-chunk=date,time"
BLUE='#1882DD'
DARK='#004B87'
GREY='#9AA3AD'
# The large pictures are shown stretched over a label of about 219x205 (the
# main window's layout); a square drawing on a canvas of that shape keeps
# circles round.
FIT="-background none -gravity center -extent 219x205"

# Spinner: three quarters of a ring, 19x19.
$C -size 19x19 xc:none -fill none -stroke "$BLUE" -strokewidth 2.5 \
   -draw 'arc 2,2 16,16 0,270' loading.png

# The PC on the PIN page: a monitor on a stand.
$C -size 200x200 xc:none \
   -fill '#EAF3FC' -stroke "$BLUE" -strokewidth 8 -draw 'roundrectangle 20,30 180,140 10,10' \
   -fill "$BLUE" -stroke none -draw 'polygon 85,140 115,140 122,170 78,170' \
   -draw 'roundrectangle 55,166 145,176 5,5' \
   -fill '#B9D7F4' -draw 'rectangle 38,48 162,122' $FIT ic_device_pc.png

# Connected: a blue disc with a white tick.
tick() { # size file
  local s=$1 m=$(( $1 / 2 )) w=$(( $1 / 12 ))
  $C -size "${s}x${s}" xc:none -fill "$BLUE" -draw "circle $m,$m $m,$(( s / 30 ))" \
     -fill none -stroke white -strokewidth "$w" -draw "stroke-linejoin round stroke-linecap round polyline $(( s * 28 / 100 )),$(( s * 52 / 100 )) $(( s * 44 / 100 )),$(( s * 67 / 100 )) $(( s * 73 / 100 )),$(( s * 36 / 100 ))" "$2"
}
tick 200 connect_success_big.png
$C connect_success_big.png $FIT connect_success_big.png
tick 120 connect_success_small.png

# The receiver: a screen with a cast sign (two quarter rings and a dot).
$C -size 240x170 xc:none -fill none -stroke "$BLUE" -strokewidth 7 \
   -draw 'circle 85,95 85,70' -draw 'circle 85,95 85,50' -crop 60x60+85+35 +repage /tmp/lumivex-cast.png
$C -size 240x170 xc:none \
   -fill '#F4F8FC' -stroke "$DARK" -strokewidth 6 -draw 'roundrectangle 10,10 230,140 8,8' \
   -fill "$DARK" -stroke none -draw 'roundrectangle 80,148 160,158 4,4' \
   /tmp/lumivex-cast.png -geometry +85+35 -composite \
   -fill "$BLUE" -stroke none -draw 'circle 85,95 85,103' device_icon.png
rm -f /tmp/lumivex-cast.png

# Network signal: three quarter-circle bands above a dot, cut to the upper
# right-angled wedge. wifi_arcs size colour file
wifi_arcs() {
  local s=$1 c=$2 cx=$(( $1 / 2 )) by=$(( $1 * 82 / 100 )) w=$(( $1 / 11 + 1 ))
  local r1=$(( s * 22 / 100 )) r2=$(( s * 40 / 100 )) r3=$(( s * 58 / 100 ))
  $C -size "${s}x${s}" xc:none -fill none -stroke "$c" -strokewidth "$w" \
     -draw "circle $cx,$by $cx,$(( by - r1 ))" -draw "circle $cx,$by $cx,$(( by - r2 ))" \
     -draw "circle $cx,$by $cx,$(( by - r3 ))" \
     -channel A -fx "abs(i-$cx) <= ($by-j) ? u : 0" +channel \
     -stroke none -fill "$c" -draw "circle $cx,$by $cx,$(( by - w ))" "$3"
}
wifi_arcs 28 "$BLUE" wifi.png

# A wired network: a cable plug (body, latch and contacts) on its cable.
# wired_plug size colour file
wired_plug() {
  local s=$1 k
  k=$(awk "BEGIN{print $1/28}")
  $C -size "${s}x${s}" xc:none \
     -draw "scale $k,$k fill '$2' roundrectangle 7,3 21,16 2,2 rectangle 11,16 17,20 rectangle 12,20 16,27" \
     -draw "scale $k,$k fill white rectangle 10,5 11,9 rectangle 13,5 14,9 rectangle 16,5 17,9" "$3"
}
wired_plug 28 "$BLUE" wired.png
wifi_arcs 200 "$GREY" /tmp/lumivex-wifi-grey.png
$C /tmp/lumivex-wifi-grey.png -fill '#E04343' -stroke white -strokewidth 4 -draw 'circle 150,150 150,122' \
   -stroke white -strokewidth 8 -draw 'line 138,138 162,162' -draw 'line 162,138 138,162' $FIT wifi_disconnect.png
rm -f /tmp/lumivex-wifi-grey.png

# Drop shadow behind the panel (stretched over the whole window). The panel
# sits flush left with room for the shadow at the top, right and bottom.
$C -size 846x640 xc:none -fill 'rgba(0,0,0,0.45)' -draw 'roundrectangle 4,18 826,622 6,6' \
   -blur 0x7 -fill none -draw 'rectangle 0,0 1,1' bg_shadow.png

# Title-bar buttons on the blue bar.
people() { # colour file
  $C -size 24x24 xc:none -fill "$1" -draw 'circle 9,8 9,4' -draw 'roundrectangle 2,13 16,21 5,5' \
     -draw 'circle 17,9 17,6' -draw 'roundrectangle 15,14 22,20 3,3' "$2"
}
people white ic_permission_02_normal.png
people '#9CCBF2' ic_permission_02_pressed.png
people 'rgba(255,255,255,0.35)' ic_permission_02_disabled.png
corners() { # colour file
  $C -size 32x32 xc:none -fill none -stroke "$1" -strokewidth 2.5 \
     -draw 'polyline 7,13 7,7 13,7' -draw 'polyline 19,7 25,7 25,13' \
     -draw 'polyline 25,19 25,25 19,25' -draw 'polyline 13,25 7,25 7,19' "$2"
}
corners white ic_full_02_normal.png
corners '#9CCBF2' ic_full_02_pressed.png
# Grey, so that it reads as disabled both on the blue title bar and on a
# client row of the host panel.
corners 'rgba(176,186,196,0.8)' ic_full_02_disabled.png
draw_min() { # file background
  $C -size 30x30 xc:"$2" -stroke white -strokewidth 2 -draw 'line 10,15 20,15' "$1"
}
draw_min min-normal.png none
draw_min min-hover.png '#3A9BD5'
draw_min min-click.png '#0F5E9C'

# Back from the PIN page: a ring with an arrow.
back_ring() { # colour file
  $C -size 92x92 xc:none -fill none -stroke "$1" -strokewidth 3 -draw 'circle 46,46 46,18' \
     -strokewidth 4 -draw 'line 32,46 60,46' -draw 'polyline 42,36 32,46 42,56' "$2"
}
back_ring "$BLUE" return.png
back_ring "$DARK" return-pressed.png

# Pause and stop while casting.
$C -size 48x48 xc:none -fill "$BLUE" -draw 'circle 24,24 24,2' -fill white \
   -draw 'roundrectangle 16,14 21,34 1,1' -draw 'roundrectangle 27,14 32,34 1,1' ic_pause_normal.png
$C -size 48x48 xc:none -fill "$DARK" -draw 'circle 24,24 24,2' -fill white \
   -draw 'roundrectangle 16,14 21,34 1,1' -draw 'roundrectangle 27,14 32,34 1,1' ic_pause_pressed.png
$C -size 48x48 xc:none -fill '#E04343' -draw 'circle 24,24 24,2' -fill white \
   -draw 'roundrectangle 16,16 32,32 2,2' ic_stop_normal.png
$C -size 48x48 xc:none -fill '#A82A2A' -draw 'circle 24,24 24,2' -fill white \
   -draw 'roundrectangle 16,16 32,32 2,2' ic_stop_pressed.png

# Back from the permission panel: a chevron.
$C -size 32x32 xc:none -fill none -stroke "$DARK" -strokewidth 3 -draw 'polyline 20,7 11,16 20,25' ic_back_normal.png
$C -size 32x32 xc:none -fill none -stroke "$BLUE" -strokewidth 3 -draw 'polyline 20,7 11,16 20,25' ic_back_pressed.png

# Settings: a gear.
$C -size 28x28 xc:none -fill "$GREY" \
   -draw 'circle 14,14 14,4' \
   -draw 'rectangle 12,1 16,27' -draw 'rectangle 1,12 27,16' \
   -draw 'polygon 4,6 6,4 24,22 22,24' -draw 'polygon 22,4 24,6 6,24 4,22' \
   -fill none -stroke white -strokewidth 0 -fill white -draw 'circle 14,14 14,10' main_setting_btn_normal.png

# Refresh: a circular arrow.
$C -size 30x30 xc:none -fill none -stroke "$BLUE" -strokewidth 3 -draw 'arc 5,5 25,25 -60,230' \
   -stroke none -fill "$BLUE" -draw 'polygon 19,1 27,6 19,12' refresh.png

# Screen-mode menu opener.
mkdir -p res
$C -size 16x16 xc:none -fill none -stroke "$GREY" -strokewidth 2 -draw 'polyline 3,6 8,11 13,6' res/connected_select_mirror_normal.png
$C -size 16x16 xc:none -fill none -stroke "$BLUE" -strokewidth 2 -draw 'polyline 3,6 8,11 13,6' res/connected_select_mirror_focus.png

# Permission buttons: a pointing hand (touch) and a pen (annotation); the
# refusing ones are crossed out.
hand() {
  $C -size 24x24 xc:none -fill "$DARK" -draw 'roundrectangle 9,2 13,14 2,2' \
     -draw 'roundrectangle 6,10 19,22 3,3' "$1"
}
pen() {
  $C -size 24x24 xc:none -fill "$DARK" -draw 'polygon 16,2 22,8 9,21 3,21 3,15' \
     -fill white -draw 'polygon 5,17 7,19 5,19' "$1"
}
cross_out() { $C "$1" -stroke '#E04343' -strokewidth 2.5 -draw 'line 2,22 22,2' "$1"; }
hand ic2_control_nor_all.png
hand ic2_control_dis_all.png
cross_out ic2_control_dis_all.png
pen ic2_annotate_nor_all.png
pen ic2_annotate_dis_all.png
cross_out ic2_annotate_dis_all.png

# Device-name dialog: its close cross and its picture (a name card and a pen).
$C -size 24x24 xc:none -stroke '#B0B0B0' -strokewidth 2 -draw 'line 7,7 17,17' -draw 'line 17,7 7,17' dialog_close_btn_normal.png
$C -size 108x76 xc:none -fill '#EAF3FC' -stroke "$BLUE" -strokewidth 3 -draw 'roundrectangle 4,10 90,70 6,6' \
   -stroke none -fill "$BLUE" -draw 'circle 26,34 26,25' -draw 'roundrectangle 13,46 39,60 6,6' \
   -fill '#B9D7F4' -draw 'roundrectangle 48,28 80,33 2,2' -draw 'roundrectangle 48,40 74,45 2,2' \
   -fill "$DARK" -draw 'polygon 92,6 104,18 74,48 62,50 64,38' \
   -fill white -draw 'polygon 66,42 70,46 65,47' dialog_change_name_rename_picture.png
