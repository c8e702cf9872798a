#!/usr/bin/env bash
# Builds Tavrix with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIX_BUILD_TESTS=ON
cmake --build build/test -j2
cd build/test
# The exhaustive proofs (label slow) run only when asked: TAVRIX_SLOW_TESTS=1.
if [ "${TAVRIX_SLOW_TESTS:-0}" = 1 ]; then
  ctest --output-on-failure -j2 --timeout 300
else
  ctest --output-on-failure -j2 --timeout 300 -LE slow
fi
