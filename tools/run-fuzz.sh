#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (ASan + UBSan) into build-fuzz and runs
# each for SECONDS (default 10). New inputs go to a temporary folder; the
# seeds in tests/fuzz/corpus/ are only read. A finding leaves its input in
# build-fuzz/findings/ and fails the run.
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
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
for h in "${harnesses[@]}"; do
  mkdir -p "$work/$h"
  echo "== $h for ${seconds}s"
  if ! build-fuzz/fuzz/"$h" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 \
      -artifact_prefix=build-fuzz/findings/"$h"- "$work/$h" tests/fuzz/corpus/"$h" \
      >"$work/$h.log" 2>&1; then
    tail -40 "$work/$h.log"
    status=1
  else
    grep -E '^Done' "$work/$h.log" || true
  fi
done
exit $status
