#!/usr/bin/env bash
# Runs a command under its own Xorg with the dummy video driver on a free
# display: sixteen CRTCs behind outputs DUMMY0-DUMMY15, only DUMMY0
# connected, a screen that may grow to 3840 x 2160. No hardware, no VT
# switching; must run as root. The server starts at 1920 x 1080 on DUMMY0.
set -u
if [ "$(id -u)" -ne 0 ]; then
  echo "with-xorg-dummy: needs root to start Xorg" >&2
  exit 1
fi
tmp=$(mktemp -d /tmp/lumivex-xorg.XXXXXX)
cat >"$tmp/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 2160
  EndSubSection
EndSection
CONF
. "$(dirname "${BASH_SOURCE[0]}")/x-display.sh"
launch_xorg() {
  exec Xorg -displayfd 7 -config "$tmp/xorg.conf" -configdir "$tmp" -noreset -nolisten tcp -novtswitch -sharevts \
    -logfile "$tmp/xorg.log" >"$tmp/xorg.out" 2>&1
}
if ! start_x_server 3 launch_xorg; then
  echo "with-xorg-dummy: Xorg did not start" >&2
  cat "$tmp/xorg.out" "$tmp/xorg.log" >&2 2>/dev/null
  rm -rf "$tmp"
  exit 1
fi
# One 1920 x 1080 monitor on DUMMY0, whatever the driver picked first.
xrandr --newmode LV1920x1080 148.5 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync >/dev/null 2>&1
xrandr --addmode DUMMY0 LV1920x1080 >/dev/null 2>&1
xrandr --output DUMMY0 --mode LV1920x1080 --primary --fb 1920x1080 >/dev/null 2>&1
"$@"
rc=$?
stop_x_server
exit $rc
