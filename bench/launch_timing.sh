#!/usr/bin/env bash
# Launch to first picture, as a user sees it: the editor started under a private X
# server with a window manager, timed from just before the start to the first paint
# of each kind that the editor reports (TAVRIX_REPORT_PAINTS). Beside it, in the same
# run, libjpeg's own decode of the same file (djpeg to nothing).
#
# Usage: bench/launch_timing.sh EDITOR [RUNS]    (RUNS: 5; best of them is printed)
# Makes 4000 x 3000 and 8000 x 6000 photo-like JPEGs with view_memory beside EDITOR's
# build (build/bench/view_memory). Needs xvfb, openbox and libjpeg-turbo-progs.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 EDITOR [RUNS]" >&2; exit 2; }
editor=$(realpath "$1")
runs=${2:-5}
build=$(dirname "$(dirname "$(dirname "$editor")")")
maker=$build/bench/view_memory
[ -x "$maker" ] || { echo "missing: $maker (build with -DTAVRIX_BUILD_BENCH=ON)" >&2; exit 1; }
for tool in Xvfb openbox djpeg; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

source "$(dirname "$0")/../scripts/private-x.sh"
start_private_x 1280x1024x24
sleep 1

"$maker" make 4000 3000 "$work/12mp.jpg" >/dev/null 2>&1
"$maker" make 8000 6000 "$work/48mp.jpg" >/dev/null 2>&1

now_ms() { date +%s%3N; }

# ms from the start to the first paint of KIND, for the editor opening ARGS...
first_paint() {
  local kind=$1
  shift
  local start log=$work/paints.log
  : >"$log"
  start=$(now_ms)
  TAVRIX_REPORT_PAINTS=1 XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
    "$editor" "$@" >/dev/null 2>"$log" &
  local pid=$!
  # The log is looked at rarely and with the shell's own reading: a process started
  # every few milliseconds would take a core from the editor on a 2-core machine.
  local at= line
  for _ in $(seq 1 60); do
    sleep 0.25
    while IFS= read -r line; do
      if [[ $line == *"first $kind paint at "* ]]; then
        at=${line% ms}
        at=${at##* }
        break
      fi
    done <"$log"
    [ -n "$at" ] && break
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$at" ] || { echo "no $kind paint" >&2; return 1; }
  echo $((at - start))
}

best() { # command... -> least of RUNS results
  local b= v
  for _ in $(seq 1 "$runs"); do
    v=$("$@")
    if [ -z "$b" ] || [ "$v" -lt "$b" ]; then b=$v; fi
  done
  echo "$b"
}

djpeg_ms() {
  local start
  start=$(now_ms)
  djpeg -bmp "$1" >/dev/null
  echo $(($(now_ms) - start))
}

empty=$(best first_paint empty)
p12=$(best first_paint picture "$work/12mp.jpg")
d12=$(best djpeg_ms "$work/12mp.jpg")
look48=$(best first_paint first-look "$work/48mp.jpg")
p48=$(best first_paint picture "$work/48mp.jpg")
d48=$(best djpeg_ms "$work/48mp.jpg")

printf 'launch to the empty window painted:          %5d ms\n' "$empty"
printf 'libjpeg decode (djpeg), 12 MP / 48 MP:       %5d / %d ms\n' "$d12" "$d48"
printf 'launch to the 12 MP picture:                 %5d ms  (%.2f x empty window + djpeg)\n' \
  "$p12" "$(awk -v p="$p12" -v e="$empty" -v d="$d12" 'BEGIN { print p / (e + d) }')"
printf 'launch to the 48 MP first look (1/8 scale):  %5d ms\n' "$look48"
printf 'launch to the whole 48 MP picture:           %5d ms\n' "$p48"
