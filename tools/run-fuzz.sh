#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (ASan + UBSan) into build-fuzz and runs
# each for SECONDS (default 10). New inputs go to a temporary folder; the
# seeds in tests/fuzz/corpus/ are only read. A finding leaves its input in
# build-fuzz/findings/ and fails the run. Before it fuzzes, a harness with a
# named entry runs its seeds once with coverage printed, and must reach the
# function where the receiver's or the X server's bytes enter the program.
#   tools/run-fuzz.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVEX_FUZZ=ON >/dev/null
cmake --build build-fuzz --target lumivex_fuzz -j "$(nproc)"
mkdir -p build-fuzz/findings
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for f in build-fuzz/fuzz/fuzz_*; do harnesses+=("$(basename "$f")"); done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
# Functions each harness must reach ("|" between several).
declare -A entry=(
  [fuzz_moderator]='SocketOwner::consume(|Messenger::dealStateMessage('
  [fuzz_preview]='ImageLoader::processDatagram(|decodePreviewImage('
  [fuzz_window_props]='platform::titleFromProperty(|platform::iconFromNetWmIcon('
)
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
# The harnesses aim their objects at benchmarking-range addresses; a network
# of their own holding only a loopback keeps anything they send on this
# machine (root is needed for it, as for the test suite).
isolate=""
if [ "$(id -u)" = 0 ]; then
  isolate="tests/harness/with-loopback.sh"
fi
for h in "${harnesses[@]}"; do
  mkdir -p "$work/$h"
  if [ -n "${entry[$h]:-}" ]; then
    $isolate build-fuzz/fuzz/"$h" -runs=0 -print_coverage=1 tests/fuzz/corpus/"$h" >"$work/$h.cov" 2>&1 || true
    IFS='|' read -r -a wanted <<<"${entry[$h]}"
    for f in "${wanted[@]}"; do
      if grep -F 'COVERED_FUNC' "$work/$h.cov" | grep -qF " $f"; then
        echo "== $h reaches $f"
      else
        echo "== $h does not reach $f"
        status=1
      fi
    done
  fi
  echo "== $h for ${seconds}s"
  if ! $isolate build-fuzz/fuzz/"$h" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 \
      -artifact_prefix=build-fuzz/findings/"$h"- "$work/$h" tests/fuzz/corpus/"$h" \
      >"$work/$h.log" 2>&1; then
    tail -40 "$work/$h.log"
    status=1
  else
    grep -E '^Done' "$work/$h.log" || true
  fi
done
exit $status
