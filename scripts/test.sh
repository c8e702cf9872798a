#!/usr/bin/env bash
# Builds Tavrix with its tests and runs every test. Then the sanitizer pass: the test
# programs labelled core (the GUI-free layers) and gui (the window, the dialogs and the
# skin, on Qt's offscreen platform) once more with GCC, AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz targets run over their seeds; the core
# programs under ThreadSanitizer; and, with clang, each fuzz target under libFuzzer for
# a short smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIX_BUILD_TESTS=ON
cmake --build build/test -j2
# The exhaustive proofs (label slow) run only when asked: TAVRIX_SLOW_TESTS=1. The
# tests on the largest pictures (label big) run in the sanitizer pass below.
slow=(-LE 'slow|big')
if [ "${TAVRIX_SLOW_TESTS:-0}" = 1 ]; then
    slow=(-LE big)
fi
ctest --test-dir build/test --output-on-failure -j2 --timeout 300 "${slow[@]}"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIX_BUILD_TESTS=ON \
    -DTAVRIX_SANITIZE=ON -DTAVRIX_BUILD_FUZZ=ON
cmake --build build/sanitize -j2 --target core_tests gui_tests fuzz
ctest --test-dir build/sanitize --output-on-failure -j2 --timeout 600 -L 'core|gui|fuzz'

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIX_BUILD_TESTS=ON -DTAVRIX_TSAN=ON
cmake --build build/tsan -j2 --target core_tests
ctest --test-dir build/tsan --output-on-failure -j2 --timeout 600 -L core

if command -v clang++ >/dev/null; then
    cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIX_BUILD_TESTS=OFF \
        -DTAVRIX_SANITIZE=ON -DTAVRIX_BUILD_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
    cmake --build build/fuzz -j2 --target fuzz
    ctest --test-dir build/fuzz --output-on-failure -j2 --timeout 300 -L fuzz
else
    echo "clang++ not found: the libFuzzer smoke runs are skipped"
fi
