#!/usr/bin/env bash
# Every effect and the file codecs side by side with libvips, GraphicsMagick, ImageMagick
# (for the tone corrections) and the libjpeg-turbo tools on one 4000 x 3000 photo-like
# picture, in one run, as one table.
#
# Usage: [IDS="id ..."] bench/compare.sh [build-bench]
#   build-bench: a build with -DTAVRIX_BUILD_BENCH=ON (its bench/document_bench,
#   bench/formats_bench and src/batch/tavrix-batch are used; bench/tone_corrections_bench
#   too when it is built).
#   IDS: only these rows of the table (e.g. IDS="rotate-right resize-50"), no codecs.
# Installs the peers from Debian when they are missing (libvips-tools, graphicsmagick,
# libjpeg-turbo-progs, and imagemagick to draw the picture); run it as root once.
#
# Our effects are timed in-process through the document's routes (document_bench),
# CPU time, best of RUNS repetitions. A peer's operation is the CPU time of its
# command-line tool with the operation less the same tool's plain copy of the
# picture, both in the tool's own uncompressed format on a tmpfs, best of RUNS; every
# tool is held to one thread. The speed-up column is the effect's wall time on one
# thread over its wall time on two: it means something only on an otherwise idle
# machine.
set -euo pipefail
build=${1:-build-bench}
runs=${RUNS:-3}
only=${IDS:-}
doc_bench=$build/bench/document_bench
formats_bench=$build/bench/formats_bench
batch=$build/src/batch/tavrix-batch
for f in "$doc_bench" "$formats_bench" "$batch"; do
  [ -x "$f" ] || { echo "missing: $f (build with -DTAVRIX_BUILD_BENCH=ON)" >&2; exit 1; }
done

need=()
command -v vips >/dev/null || need+=(libvips-tools)
command -v gm >/dev/null || need+=(graphicsmagick)
command -v cjpeg >/dev/null || need+=(libjpeg-turbo-progs)
[ -x /usr/bin/convert ] || need+=(imagemagick)
if ((${#need[@]})); then
  echo "Installing: ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d -p /dev/shm)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1

# A picture with detail everywhere, so that codecs and filters do real work.
/usr/bin/convert -size 4000x3000 plasma:fractal -seed 7 -quality 92 "$work/photo.jpg"
/usr/bin/convert "$work/photo.jpg" BMP3:"$work/photo.bmp"
vips copy "$work/photo.bmp" "$work/photo.v"
vips crop "$work/photo.v" "$work/tiny.v" 0 0 16 16
gm convert "$work/photo.bmp" "$work/photo.miff"
/usr/bin/convert "$work/photo.bmp" "$work/photo.im.miff"

cpu_ms() { # CPU time (user + system) in ms of one run of "$@"
  local t
  t=$( ("$@" >/dev/null 2>&1; times) | tail -1)
  # "0m1.234s 0m0.056s"
  awk -v t="$t" 'BEGIN { split(t, a, /[ ms]+/); print int((a[1] * 60 + a[2] + a[3] * 60 + a[4]) * 1000 + 0.5) }'
}
best_cpu_ms() {
  local best= ms
  for _ in $(seq "$runs"); do
    ms=$(cpu_ms "$@")
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# Our side: every command through its route, on one thread and on two.
filter='BM_Command|BM_MemcpyOfPicture'
[ -n "$only" ] && filter="BM_Command/(${only// /|})\$|BM_MemcpyOfPicture"
bench_csv() { # threads -> csv of name,cpu ms,real ms (best of the repetitions)
  TAVRIX_THREADS=$1 TAVRIX_BENCH_PICTURE="$work/photo.bmp" "$doc_bench" \
    --benchmark_filter="$filter" --benchmark_repetitions="$runs" \
    --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ {
      gsub(/"/, "", $1); sub(/^BM_Command\//, "", $1)
      if (!($1 in cpu) || $4 + 0 < cpu[$1]) cpu[$1] = $4 + 0
      if (!($1 in real) || $3 + 0 < real[$1]) real[$1] = $3 + 0
    } END { for (n in cpu) printf "%s %.2f %.2f\n", n, cpu[n], real[n] }'
}
bench_csv 1 >"$work/ours1"
bench_csv 2 >"$work/ours2"
# The tone corrections are not commands yet: their own benchmark, named as their batch
# forms, on the same picture.
tone_bench=$build/bench/tone_corrections_bench
tone_csv() { # threads -> lines as bench_csv's
  [ -x "$tone_bench" ] || return 0
  TAVRIX_BENCH_PICTURE="$work/photo.bmp" "$tone_bench" \
    --benchmark_filter="/threads:$1/noise:0" --benchmark_repetitions="$runs" \
    --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
    awk -F, 'BEGIN {
      split("Histogram=histogram Levels=levels Curves=curves AutoLevels=auto-levels " \
        "AutoContrast=auto-contrast AutoWhiteBalance=white-balance " \
        "HueSaturation=hue-saturation", pairs, " ")
      for (i in pairs) { split(pairs[i], kv, "="); id[kv[1]] = kv[2] }
    }
    NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ {
      gsub(/"/, "", $1); sub(/^BM_/, "", $1); sub(/\/.*/, "", $1)
      if (!($1 in id)) next
      name = id[$1]
      if (!(name in cpu) || $4 + 0 < cpu[name]) cpu[name] = $4 + 0
      if (!(name in real) || $3 + 0 < real[name]) real[name] = $3 + 0
    } END { for (name in cpu) printf "%s %.2f %.2f\n", name, cpu[name], real[name] }'
}
tone_csv 1 >>"$work/ours1"
tone_csv 2 >>"$work/ours2"
ours() { awk -v n="$1" -v c="$2" '$1 == n { print $c }' "$3"; }
copy_ms=$(ours BM_MemcpyOfPicture 2 "$work/ours1")

cat >"$work/sepia.mat" <<'EOF'
3 3
0.272 0.534 0.131
0.349 0.686 0.168
0.393 0.769 0.189
EOF
cat >"$work/corners.mat" <<'EOF'
3 3 4 0
1 0 1
0 0 0
1 0 1
EOF
cat >"$work/sharpen.mat" <<'EOF'
3 3 1 0
-1 0 -1
0 5 0
-1 0 -1
EOF
cat >"$work/emboss.mat" <<'EOF'
3 3 1 128
-1 0 0
0 0 0
0 0 1
EOF
cat >"$work/edges.mat" <<'EOF'
3 3 1 0
1 1 1
1 -2 1
-1 -1 -1
EOF
cat >"$work/smooth.mat" <<'EOF'
3 3 16 0
2 2 2
2 0 2
2 2 2
EOF
vips identity "$work/lut.v"
vips xyz "$work/xy.v" 4000 3000
vips_mosaic() { vips subsample "$1" "$work/small.v" 7 7 && vips zoom "$work/small.v" "$2" 7 7; }
vips_skew() { vips affine "$1" "$2" "1 0.1255 -0.1016 1"; }
vips_same_size() { vips affine "$1" "$2" "1.0001 0 0 1.0001" --interpolate bilinear; }
vips_split() { vips resize "$1" "$work/half.v" 0.5 && vips replicate "$work/half.v" "$2" 2 2; }

peer_ms() { # vips|gm|im, command... -> ms of the command less the tool's plain copy
  # The copy is timed next to the operation, each best of RUNS, so that a slow
  # stretch of the machine moves both.
  local copy=(vips copy "$work/photo.v" "$work/out.v")
  [ "$1" = gm ] && copy=(gm convert "$work/photo.miff" "$work/out.miff")
  [ "$1" = im ] && copy=(/usr/bin/convert "$work/photo.im.miff" "$work/out.im.miff")
  shift
  # A statistic writes no picture: its baseline is the same statistic of a tiny one.
  [[ " $* " == *" hist_find "* ]] && copy=(vips hist_find "$work/tiny.v" "$work/hist.v")
  local base t
  base=$(best_cpu_ms "${copy[@]}")
  t=$(best_cpu_ms "$@")
  echo $((t > base ? t - base : 0))
}

in=$work/photo.v
out=$work/out.v
gin=$work/photo.miff
gout=$work/out.miff
imin=$work/photo.im.miff
imout=$work/out.im.miff
# id | cheap per-pixel effect (its cost against a memory copy) | peer | peer command
rows=(
  "invert|1|vips invert|vips invert $in $out"
  "sepia|1|vips recomb|vips recomb $in $out $work/sepia.mat"
  "grayscale|1|vips colourspace b-w|vips colourspace $in $out b-w"
  "red|1|vips linear|vips linear $in $out 0.5 5 --uchar"
  "mosaic|1|vips subsample+zoom|vips_mosaic $in $out"
  "mirror|1|vips flip|vips flip $in $out vertical"
  "wave|0|gm -wave|gm convert $gin -wave 3x19 $gout"
  "noise|0|gm +noise Uniform|gm convert $gin +noise Uniform $gout"
  "blend|0|vips conv 3x3|vips conv $in $out $work/corners.mat --precision integer"
  "brightness|1|vips linear|vips linear $in $out 0.7 0 --uchar"
  "blur|0|vips gaussblur 19|vips gaussblur $in $out 19 --precision integer"
  "sharpness|0|vips conv 3x3|vips conv $in $out $work/sharpen.mat --precision integer"
  "rgb|1|vips linear|vips linear $in $out 0.6 10 --uchar"
  "spray|0|gm -spread|gm convert $gin -spread 5 $gout"
  "blocks|0||"
  "skew|0|vips affine|vips_skew $in $out"
  "sine-wave|0|gm -wave|gm convert $gin -wave 5x72 $gout"
  "relief|1|vips conv 3x3|vips conv $in $out $work/emboss.mat --precision integer"
  "edges|0|vips conv 3x3|vips conv $in $out $work/edges.mat --precision integer"
  "smooth|0|vips conv 3x3|vips conv $in $out $work/smooth.mat --precision integer"
  "night-vision|1|vips maplut|vips maplut $in $out $work/lut.v"
  "tv|1|vips linear|vips linear $in $out 0.5 0 --uchar"
  "darken|1|vips maplut|vips maplut $in $out $work/lut.v"
  "lighten|1|vips maplut|vips maplut $in $out $work/lut.v"
  "glow|0|vips affine bilinear|vips_same_size $in $out"
  "shards|0|vips mapim bilinear|vips mapim $in $out $work/xy.v --interpolate bilinear"
  "flash|1|vips maplut|vips maplut $in $out $work/lut.v"
  "split-screen|0|vips resize+replicate|vips_split $in $out"
  "plasma|0|vips mapim|vips mapim $in $out $work/xy.v"
  "tint|1|vips linear|vips linear $in $out 0.5 100 --uchar"
  "rotate-right|1|vips rot d90|vips rot $in $out d90"
  "rotate-left|1|vips rot d270|vips rot $in $out d270"
  "rotate-180|1|vips rot d180|vips rot $in $out d180"
  "flip-horizontal|1|vips flip|vips flip $in $out horizontal"
  "flip-vertical|1|vips flip|vips flip $in $out vertical"
  "crop|1|vips crop|vips crop $in $out 500 500 3000 2000"
  "resize-50|0|vips resize lanczos3|vips resize $in $out 0.5 --kernel lanczos3"
  "resize-37|0|vips resize lanczos3|vips resize $in $out 0.37 --kernel lanczos3"
  "histogram|1|vips hist_find|vips hist_find $in $work/hist.v"
  "levels|1|vips maplut|vips maplut $in $out $work/lut.v"
  "levels|1|im -level|/usr/bin/convert $imin -level 4.7%,94.1%,1.3 $imout"
  "curves|1|vips maplut|vips maplut $in $out $work/lut.v"
  "auto-levels|1|im -auto-level|/usr/bin/convert $imin -auto-level $imout"
  "auto-contrast|1||"
  "white-balance|1||"
  "hue-saturation|1|im -modulate|/usr/bin/convert $imin -modulate 100,120,114 $imout"
)

shards_two=0 shards_peer=1
printf '%-14s %9s  %-24s %9s %7s %7s %9s\n' effect "1 thread" "closest peer op" "peer" ratio "/copy" "1->2"
for row in "${rows[@]}"; do
  IFS='|' read -r id cheap who cmd <<<"$row"
  if [ -n "$only" ] && [[ " $only " != *" $id "* ]]; then continue; fi
  t1=$(ours "$id" 2 "$work/ours1")
  r1=$(ours "$id" 3 "$work/ours1")
  r2=$(ours "$id" 3 "$work/ours2")
  p=
  # shellcheck disable=SC2086 # the command is split on purpose
  [ -n "$cmd" ] && p=$(peer_ms "${who%% *}" $cmd)
  awk -v id="$id" -v t="$t1" -v who="$who" -v p="$p" -v cheap="$cheap" -v c="$copy_ms" \
    -v r1="$r1" -v r2="$r2" 'BEGIN {
      ratio = p == "" ? "-" : (p > 0 ? sprintf("%.2f", t / p) : "free")
      printf "%-14s %6.1f ms  %-24s %6s ms %7s %7s %8.2fx\n", id, t, who == "" ? "-" : who,
        p == "" ? "-" : p, ratio, (cheap == 1 || id == "blocks") ? sprintf("%.1f", t / c) : "",
        r1 / (r2 > 0 ? r2 : 1) }'
  if [ "$id" = shards ]; then shards_two=$r2 shards_peer=$p; fi
done
printf 'memory copy of the picture: %.2f ms\n' "$copy_ms"
[ -n "$only" ] && exit 0
# The shards effect on two threads, against the peer's remap on one.
awk -v t="$shards_two" -v p="$shards_peer" 'BEGIN {
  printf "shards on two threads: %.1f ms (wall), %.2f of the peer on one thread\n\n", t, t / p }'

# Codecs. In-process: our JPEG writer against libjpeg alone with the same settings.
TAVRIX_BENCH_PICTURE="$work/photo.bmp" "$formats_bench" \
  --benchmark_filter='JpegWriter|PlainLibjpegEncode' --benchmark_repetitions="$runs" \
  --benchmark_format=csv 2>/dev/null | awk -F, 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ {
    gsub(/"/, "", $1); if (!($1 in c) || $4 + 0 < c[$1]) c[$1] = $4 + 0 }
    END { printf "JPEG encode q100 in-process: ours %.1f ms, plain libjpeg %.1f ms, ratio %.3f\n",
      c["JpegWriter"], c["PlainLibjpegEncode"], c["JpegWriter"] / c["PlainLibjpegEncode"] }'
# Whole files on one thread (CPU time, outputs on a tmpfs).
jpeg_ours=$(best_cpu_ms "$batch" --threads 1 "$work/photo.bmp" "$work/a.jpg")
jpeg_cjpeg=$(best_cpu_ms cjpeg -quality 100 -outfile "$work/b.jpg" "$work/photo.bmp")
png_ours=$(best_cpu_ms "$batch" --threads 1 "$work/photo.bmp" "$work/a.png")
png_vips=$(best_cpu_ms vips pngsave "$work/photo.v" "$work/d.png")
awk -v a="$jpeg_ours" -v b="$jpeg_cjpeg" 'BEGIN {
  printf "BMP to JPEG q100: tavrix-batch %d ms, cjpeg %d ms, ratio %.2f\n", a, b, a / b }'
awk -v a="$png_ours" -v b="$png_vips" -v sa="$(stat -c %s "$work/a.png")" \
  -v sb="$(stat -c %s "$work/d.png")" 'BEGIN {
  printf "PNG save: tavrix-batch (BMP to PNG) %d ms, vips pngsave %d ms, ratio %.2f; file %.1f MB against %.1f MB, ratio %.2f\n",
    a, b, a / b, sa / 1e6, sb / 1e6, sa / sb }'
