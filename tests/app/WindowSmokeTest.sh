#!/usr/bin/env bash
# Starts the real editor in the X server that xvfb-run made, waits for its main
# window, photographs the screen and checks that something was drawn there.
# Usage: WindowSmokeTest.sh TAVRIX SCREENSHOT.png
set -euo pipefail
program=$1 shot=$2
# The editor keeps its settings in a folder of this run, not in the user's.
config=$(mktemp -d)
XDG_CONFIG_HOME=$config "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$config"' EXIT

# Generous waits: a loaded machine (the suite runs two tests at once) can take
# seconds to start Qt and paint.
found=
for _ in $(seq 1 300); do
  if ! kill -0 "$pid" 2>/dev/null; then echo "tavrix exited early"; exit 1; fi
  if xwininfo -root -tree 2>/dev/null | grep -q '"Tavrix"'; then found=1; break; fi
  sleep 0.1
done
[ -n "$found" ] || { echo "no window titled Tavrix appeared"; exit 1; }

# The window is mapped; give it the moment it needs to paint, then look.
for _ in $(seq 1 100); do
  import -window root "$shot"
  colours=$(identify -format '%k' "$shot")
  [ "$colours" -gt 20 ] && break
  sleep 0.1
done
echo "screenshot $shot has $colours colours"
[ "$colours" -gt 20 ] || { echo "the screen is (nearly) uniform: nothing was drawn"; exit 1; }
kill -0 "$pid" || { echo "tavrix did not stay up"; exit 1; }
