#!/usr/bin/env bash
# Draws the pictures of the moderator's client list with ImageMagick. Output
# is committed; run again only after changing a drawing. Drawn at 56x56 and
# scaled down by the style sheets' image property.
set -euo pipefail
cd "$(dirname "$0")/../resources/res"
C="convert -define png:exclude-chunk=date,time"
BLUE='#1882DD'
DARK='#004B87'
GREY='#A9B0B8'
ORANGE='#F29A2E'
RED='#E04343'
GREEN='#2FA84F'
S="-size 56x56 xc:none"

# Client devices: a laptop and a phone.
$C $S -fill '#EAF3FC' -stroke "$DARK" -strokewidth 4 -draw 'roundrectangle 10,12 46,38 3,3' \
   -fill "$DARK" -stroke none -draw 'roundrectangle 4,40 52,46 3,3' ic_laptop.png
$C $S -fill '#EAF3FC' -stroke "$DARK" -strokewidth 4 -draw 'roundrectangle 17,6 39,50 5,5' \
   -fill "$DARK" -stroke none -draw 'circle 28,44 28,42' ic_mobile.png

# Host role: a person with a star. normal, pressed, and the greyed form that
# marks the current host.
host() { # colour file
  $C $S -fill "$1" -draw 'circle 24,18 24,9' -draw 'roundrectangle 8,31 40,50 12,12' \
     -draw 'polygon 44,4 46.5,10 53,10 48,14 50,21 44,17 38,21 40,14 35,10 41.5,10' "$2"
}
host "$DARK" ic_permission_normal.png
host "$BLUE" ic_permission_pressed.png
host "$GREY" ic_permission_selected.png

# Control (a pointing hand) and annotation (a pen) in three states: refused
# (grey, crossed out), allowed (dark) and in use (blue).
hand() { # colour file
  $C $S -fill "$1" -draw 'roundrectangle 21,4 29,30 4,4' -draw 'roundrectangle 14,22 44,50 8,8' "$2"
}
pen() { # colour file
  $C $S -fill "$1" -draw 'polygon 38,4 52,18 22,48 8,48 8,34' -fill white -draw 'polygon 12,40 16,44 12,44' "$2"
}
cross_out() { $C "$1" -stroke "$RED" -strokewidth 4 -draw 'line 6,50 50,6' "$1"; }
for kind in control annotate; do
  draw=hand; [ "$kind" = annotate ] && draw=pen
  $draw "$GREY" ic2_${kind}_dis_normal.png; cross_out ic2_${kind}_dis_normal.png
  $draw "$DARK" ic2_${kind}_dis_pressed.png; cross_out ic2_${kind}_dis_pressed.png
  $draw "$DARK" ic2_${kind}_nor_normal.png
  $draw "$BLUE" ic2_${kind}_nor_pressed.png
  $draw "$BLUE" ic2_${kind}_en_normal.png
  $draw "$DARK" ic2_${kind}_en_pressed.png
done

# Casting: a screen with a cast sign. Not casting (grey), asking (orange),
# casting (blue); the form's first look is dark.
screen() { # colour file
  $C $S -fill none -stroke "$1" -strokewidth 4 -draw 'roundrectangle 5,8 51,40 4,4' \
     -draw 'line 20,48 36,48' -stroke none -fill "$1" -draw 'polygon 28,14 38,26 32,26 32,34 24,34 24,26 18,26' "$2"
}
screen "$DARK" ic_share_normal.png
screen "$BLUE" ic_share_pressed.png
screen "$GREY" ic_share_selected.png
screen "$GREY" ic2_share_dis_normal.png
screen "$DARK" ic2_share_dis_pressed.png
screen "$ORANGE" ic2_share_req_normal.png
screen '#C77412' ic2_share_req_pressed.png
screen "$BLUE" ic2_share_en_normal.png
screen "$DARK" ic2_share_en_pressed.png

# Full screen: four corners; filled in blue while the client is shown full screen.
corners() { # colour file
  $C $S -fill none -stroke "$1" -strokewidth 5 \
     -draw 'polyline 8,22 8,8 22,8' -draw 'polyline 34,8 48,8 48,22' \
     -draw 'polyline 48,34 48,48 34,48' -draw 'polyline 22,48 8,48 8,34' "$2"
}
corners "$DARK" ic_full_normal.png
corners "$BLUE" ic_full_pressed.png
$C $S -fill '#D6E8FA' -stroke none -draw 'roundrectangle 6,6 50,50 6,6' /tmp/lumivex-full-bg.png
corners "$BLUE" /tmp/lumivex-full-fg.png
$C /tmp/lumivex-full-bg.png /tmp/lumivex-full-fg.png -composite ic_full_selected.png
rm -f /tmp/lumivex-full-bg.png /tmp/lumivex-full-fg.png

# Disconnect a client: a power sign.
power() { # colour file
  $C $S -fill none -stroke "$1" -strokewidth 5 -draw 'arc 8,10 48,50 -50,230' \
     -draw 'line 28,5 28,28' "$2"
}
power "$RED" ic_disconnect_normal.png
power '#A82A2A' ic_disconnect_pressed.png

# Accept and decline a request: a tick and a cross in a disc.
disc() { # colour file
  $C $S -fill "$1" -draw 'circle 28,28 28,3' "$2"
}
disc "$GREEN" ic_accept_normal.png
$C ic_accept_normal.png -fill none -stroke white -strokewidth 5 -draw 'polyline 16,29 25,38 41,19' ic_accept_normal.png
disc '#1F7A37' ic_accept_pressed.png
$C ic_accept_pressed.png -fill none -stroke white -strokewidth 5 -draw 'polyline 16,29 25,38 41,19' ic_accept_pressed.png
disc "$RED" ic_decline_normal.png
$C ic_decline_normal.png -stroke white -strokewidth 5 -draw 'line 19,19 37,37' -draw 'line 37,19 19,37' ic_decline_normal.png
disc '#A82A2A' ic_decline_pressed.png
$C ic_decline_pressed.png -stroke white -strokewidth 5 -draw 'line 19,19 37,37' -draw 'line 37,19 19,37' ic_decline_pressed.png
