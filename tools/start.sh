#!/usr/bin/env bash
# Installs what is needed, builds Lumivex and starts it on this display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target lumivex
exec ./build/lumivex "$@"
