#!/usr/bin/env bash
# Runs a command under its own Xvfb on a free display. -noreset keeps the
# server (and the pointer position) alive when the last client leaves.
# XVFB_SCREEN overrides the screen size (default 1920x1080x24); XVFB_WM=1
# (or openbox) adds openbox, XVFB_WM=icewm the icewm window manager;
# XVFB_COMPOSITE=1 adds the xcompmgr compositing manager (for translucent
# windows). XVFB_WM_NAME tells the command which manager runs.
set -u
tmp=$(mktemp -d /tmp/lumivex-xvfb.XXXXXX)
. "$(dirname "${BASH_SOURCE[0]}")/x-display.sh"
launch_xvfb() {
  exec Xvfb -displayfd 7 -screen 0 "${XVFB_SCREEN:-1920x1080x24}" -nolisten tcp -noreset 2>"$tmp/xvfb.log"
}
if ! start_x_server 4 launch_xvfb; then
  echo "with-xvfb: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  rm -rf "$tmp"
  exit 1
fi
if [ -n "${XVFB_WM:-}" ]; then
  case "$XVFB_WM" in
    icewm)
      # Its own preferences, without a task bar that would cover the screen.
      mkdir -p "$tmp/icewm"
      printf 'ShowTaskBar=0\nTaskBarAutoHide=1\n' >"$tmp/icewm/preferences"
      ICEWM_PRIVCFG="$tmp/icewm" icewm >/dev/null 2>&1 &
      export XVFB_WM_NAME=icewm ;;
    *)
      openbox >/dev/null 2>&1 &
      export XVFB_WM_NAME=openbox ;;
  esac
  wmpid=$!
  # Until the manager says it runs (_NET_SUPPORTING_WM_CHECK), at most 5 s.
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  sleep 0.2
fi
if [ -n "${XVFB_COMPOSITE:-}" ]; then
  xcompmgr >/dev/null 2>&1 &
  cmpid=$!
  sleep 0.3
fi
"$@"
rc=$?
[ -n "${cmpid:-}" ] && kill "$cmpid" 2>/dev/null
[ -n "${wmpid:-}" ] && kill "$wmpid" 2>/dev/null
stop_x_server
exit $rc
