#!/usr/bin/env bash
# Builds Tavrix and starts the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIX_BUILD_TESTS=OFF
# Everything the editor uses: the help file too, so that F1 finds it.
cmake --build build/release -j2 --target tavrix tavrix-batch tavrix_help
exec build/release/src/app/tavrix
