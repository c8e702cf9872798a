#!/usr/bin/env bash
# The editor's peak memory after it opens a photo named on its command line in its
# real window (a private X server with a window manager), beside the same photo
# opened off-screen by view_memory in the same run. The peak is read once the first
# whole frame is reported and the window has had two seconds more.
#
# Usage: bench/window_memory.sh EDITOR [WIDTH HEIGHT]    (8000 6000: 48 MP)
# Makes the photo-like JPEG with view_memory beside EDITOR's build
# (build/bench/view_memory). Needs xvfb and openbox.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 EDITOR [WIDTH HEIGHT]" >&2; exit 2; }
editor=$(realpath "$1")
width=${2:-8000}
height=${3:-6000}
build=$(dirname "$(dirname "$(dirname "$editor")")")
maker=$build/bench/view_memory
[ -x "$maker" ] || { echo "missing: $maker (build with -DTAVRIX_BUILD_BENCH=ON)" >&2; exit 1; }

source "$(dirname "$0")/../scripts/private-x.sh"
start_private_x 1280x1024x24
sleep 1

"$maker" make "$width" "$height" "$work/photo.jpg" >/dev/null
log=$work/paints.log
TAVRIX_REPORT_PAINTS=1 XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
  "$editor" "$work/photo.jpg" >/dev/null 2>"$log" &
pid=$!
pids+=("$pid")
shown=
for _ in $(seq 1 120); do
  sleep 0.25
  if grep -q "first picture paint" "$log"; then shown=1; break; fi
done
[ -n "$shown" ] || { echo "the picture was never painted" >&2; exit 1; }
sleep 2
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
echo "window: peak $((peak / 1024)) MiB"
echo -n "off-screen: "
"$maker" "$work/photo.jpg"
