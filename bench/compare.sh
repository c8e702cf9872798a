#!/usr/bin/env bash
# Runs the same operations with tavrix-batch, the libjpeg-turbo command-line tools,
# ImageMagick and libvips on one 4000 x 3000 photo-like picture, and prints the
# best of a few runs of each with the ratio to tavrix-batch.
# Usage: bench/compare.sh [path/to/tavrix-batch]   (needs imagemagick, libvips-tools,
# libjpeg-turbo-progs: apt-get install them first)
set -euo pipefail
batch=${1:-build/release/src/batch/tavrix-batch}
for tool in "$batch" convert vips djpeg cjpeg; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}

# A picture with detail everywhere, so that codecs and filters do real work.
convert -size 4000x3000 plasma:fractal -seed 7 -quality 92 "$work/photo.jpg"
convert "$work/photo.jpg" BMP3:"$work/photo.bmp" # the 40-byte header every reader takes
convert "$work/photo.jpg" "$work/photo.png"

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

row() { # name, tavrix command..., --, other tool name, other command...
  local name=$1; shift
  local ours=() other=() who
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift
  local t; t=$(best_ms "${ours[@]}")
  while [ $# -gt 0 ]; do
    who=$1; shift; other=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do other+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    local o; o=$(best_ms "${other[@]}")
    awk -v n="$name" -v w="$who" -v t="$t" -v o="$o" \
      'BEGIN { printf "%-28s %8d ms  %-12s %8d ms  ratio %.2f\n", n, t, w, o, t / (o > 0 ? o : 1) }'
  done
}

echo "operation                    tavrix-batch   other            time      tavrix/other"
row "JPEG decode to BMP" "$batch" "$work/photo.jpg" "$work/a.bmp" -- \
  djpeg djpeg -bmp -outfile "$work/b.bmp" "$work/photo.jpg" -- \
  convert convert "$work/photo.jpg" "$work/c.bmp" -- \
  vips vips copy "$work/photo.jpg" "$work/d.bmp"
row "BMP encode to JPEG q100" "$batch" "$work/photo.bmp" "$work/a.jpg" -- \
  cjpeg cjpeg -quality 100 -outfile "$work/b.jpg" "$work/photo.bmp" -- \
  convert convert "$work/photo.bmp" -quality 100 "$work/c.jpg"
row "PNG decode to BMP" "$batch" "$work/photo.png" "$work/a.bmp" -- \
  convert convert "$work/photo.png" "$work/c.bmp" -- \
  vips vips copy "$work/photo.png" "$work/d.bmp"
row "invert (BMP to BMP)" "$batch" "$work/photo.bmp" "$work/a.bmp" invert -- \
  convert convert "$work/photo.bmp" -negate "$work/c.bmp" -- \
  vips vips invert "$work/photo.bmp" "$work/d.bmp"
row "grayscale (BMP to BMP)" "$batch" "$work/photo.bmp" "$work/a.bmp" grayscale -- \
  convert convert "$work/photo.bmp" -colorspace gray "$work/c.bmp" -- \
  vips vips colourspace "$work/photo.bmp" "$work/d.bmp" b-w
row "3x3 smoothing (BMP to BMP)" "$batch" "$work/photo.bmp" "$work/a.bmp" smooth -- \
  convert convert "$work/photo.bmp" -morphology Convolve '3x3:0.125,0.125,0.125 0.125,0,0.125 0.125,0.125,0.125' "$work/c.bmp"
