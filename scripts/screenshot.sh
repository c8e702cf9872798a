#!/usr/bin/env bash
# Photographs the editor's window for the README: a private X server with a window
# manager, the editor opening PICTURE, and the window with its frame written as a PNG
# once it has painted. Builds nothing: give it an editor that is already built.
# Usage: scripts/screenshot.sh EDITOR PICTURE [OUTPUT]    (OUTPUT: docs/screenshot.png)
# Needs xvfb, openbox, x11-utils and imagemagick, which scripts/install-deps.sh installs.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 EDITOR PICTURE [OUTPUT]" >&2; exit 2; }
editor=$(realpath "$1") picture=$(realpath "$2")
out=${3:-$(cd "$(dirname "$0")/.." && pwd)/docs/screenshot.png}
[ -x "$editor" ] || { echo "not an executable: $1" >&2; exit 2; }
[ -f "$picture" ] || { echo "no such picture: $2" >&2; exit 2; }
for tool in Xvfb openbox xwininfo import; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (run scripts/install-deps.sh)" >&2; exit 1; }
done

source "$(dirname "$0")/private-x.sh"
start_private_x
# The user's own settings and caches stay out of the picture, and untouched.
XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache "$editor" "$picture" >/dev/null 2>&1 &
pids+=($!)
editorPid=$!

# The title names the picture once it has opened.
title="$(basename "$picture") — Tavrix"
window=
for _ in $(seq 1 300); do
  kill -0 "$editorPid" 2>/dev/null || { echo "the editor exited early" >&2; exit 1; }
  window=$(xwininfo -root -tree | awk -v t="\"$title\":" 'index($0, t) && !id { id = $1 } END { print id }')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window titled \"$title\" appeared" >&2; exit 1; }

# A JPEG shows its first look before the whole picture: wait until two shots a
# second apart are the same.
previous= current=
for _ in $(seq 1 30); do
  sleep 1
  # A window still being mapped cannot be read yet: try again a second later.
  rm -f "$work/shot.png"
  if ! import -frame -window "$window" "$work/shot.png" 2>/dev/null || [ ! -s "$work/shot.png" ]; then
    previous=
    continue
  fi
  current=$(convert "$work/shot.png" rgb:- | md5sum)
  [ "$current" = "$previous" ] && break
  previous=$current
done
[ -n "$current" ] && [ "$current" = "$previous" ] || { echo "the window never settled" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
cp "$work/shot.png" "$out"
echo "wrote $out ($(identify -format '%w × %h' "$out"))"
