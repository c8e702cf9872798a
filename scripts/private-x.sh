# Sourced by the scripts that run the editor in a window of its own. Makes a scratch
# folder `work`, removed on exit together with every process listed in `pids`, and
# defines start_private_x: a private X server (a free display number, chosen by the
# server itself) with the openbox window manager, DISPLAY exported.
# Usage: start_private_x [SCREEN]    (SCREEN: 1024x768x24)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

start_private_x() {
  local screen=${1:-1024x768x24}
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$(cat "$work/display")
  openbox >/dev/null 2>&1 &
  pids+=($!)
}
