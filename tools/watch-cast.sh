#!/usr/bin/env bash
# Watch a whole cast without a receiver box.
#
# Makes a pair of network namespaces joined by a virtual cable, starts the
# fake receiver in one (it shows what it decodes in a window of its own) and
# Lumivex in the other, both on this display. Pick "Watch Room" in Lumivex's
# list, press Connect, then the mirror button. Close Lumivex from its tray
# menu (Exit) or press Ctrl+C here; the namespaces are removed either way.
#
# Needs root (network namespaces) and a running X display (DISPLAY).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

if [ "$(id -u)" -ne 0 ]; then
  echo "watch-cast: run as root (it makes network namespaces): sudo $0" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "watch-cast: no display (DISPLAY is not set)" >&2
  exit 1
fi
if [ ! -x build/lumivex ] || [ ! -x build/tests/fake-receiver ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$(nproc)" --target lumivex fake-receiver
fi

log=$(mktemp /tmp/lumivex-watch.XXXXXX)
echo "watch-cast: fake receiver events go to $log"
export WATCH_TOP="$top" WATCH_LOG="$log"
exec tests/harness/with-netns.sh bash -c '
  ip netns exec "$LUMIVEX_NS_PEER" "$WATCH_TOP/build/tests/fake-receiver" --show --name "Watch Room" \
     --features 0 >"$WATCH_LOG" 2>&1 &
  sleep 1
  echo "watch-cast: receiver at $LUMIVEX_IP_PEER, Lumivex at $LUMIVEX_IP_HOST"
  "$WATCH_TOP/build/lumivex"
'
