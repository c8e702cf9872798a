#!/usr/bin/env bash
# tavrix-batch on a collection: 40 photos of 2 MP through "sepia" to JPEG with one
# job and with two, side by side in one run (the outputs must be identical), and the
# tool's own cost per file: 1 x 1 pictures, no effect, written to a tmpfs.
# Usage: bench/batch_bench.sh [path/to/tavrix-batch]   (needs imagemagick)
set -euo pipefail
batch=${1:-build/release/src/batch/tavrix-batch}
command -v convert >/dev/null || { echo "missing: convert (imagemagick)" >&2; exit 1; }
work=$(mktemp -d)
tmpfs=$(mktemp -d -p /dev/shm)
trap 'rm -rf "$work" "$tmpfs"' EXIT
runs=${RUNS:-3}

# A camera-like picture: smooth gradients with fine noise, quality 92.
mkdir "$work/in" "$tmpfs/tiny"
convert -size 1632x1224 gradient:'#4060a0-#e0c090' -attenuate 0.4 +noise Gaussian \
  -quality 92 "$work/photo.jpg"
for i in $(seq -w 1 40); do cp "$work/photo.jpg" "$work/in/p$i.jpg"; done
convert -size 1x1 xc:'#336699' "$tmpfs/one.bmp"
for i in $(seq -w 1 200); do cp "$tmpfs/one.bmp" "$tmpfs/tiny/t$i.bmp"; done

best_ms() { # best wall time in ms of running "$@" $runs times
  local best=
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

j1=$(best_ms "$batch" -j 1 --out-dir "$work/out1" "$work"/in/*.jpg -- sepia)
j2=$(best_ms "$batch" -j 2 --out-dir "$work/out2" "$work"/in/*.jpg -- sepia)
same=yes
for f in "$work"/out1/*.jpg; do cmp -s "$f" "$work/out2/${f##*/}" || same=no; done
awk -v a="$j1" -v b="$j2" -v s="$same" 'BEGIN {
  printf "40 photos of 2 MP, sepia to JPEG: -j 1 %d ms, -j 2 %d ms, speed-up %.2fx, identical %s\n", a, b, a / (b > 0 ? b : 1), s }'

many=$(best_ms "$batch" -j 1 --out-dir "$tmpfs/out" "$tmpfs"/tiny/*.bmp)
one=$(best_ms bash -c 'for i in $(seq 50); do "$0" "$1" "$2/single.bmp"; done' \
  "$batch" "$tmpfs/one.bmp" "$tmpfs")
awk -v m="$many" -v o="$one" 'BEGIN {
  printf "per-file cost, 1 x 1 without effect on a tmpfs: %.2f ms in one --out-dir run, %.2f ms a separate run\n", m / 200, o / 50 }'
