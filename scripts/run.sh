#!/usr/bin/env bash
# Builds Tavrix and starts the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIX_BUILD_TESTS=OFF
cmake --build build/release -j2
if [ -x build/release/src/app/tavrix ]; then
  exec build/release/src/app/tavrix "$@"
fi
echo "Built: $(ls build/release/src/*/lib*.a | xargs -n1 basename | tr '\n' ' ')"
