#!/usr/bin/env bash
# Installs what is needed, builds Lumivex and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
(cd build && ctest --output-on-failure -j 8 --timeout 600)
# Every parser of receiver input under libFuzzer (clang, ASan, UBSan), 10 s each.
bash tools/run-fuzz.sh 10
