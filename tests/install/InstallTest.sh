#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what a desktop reads there
# (menu entry, icons, software-centre page) with the freedesktop validators, and
# opens a picture with the installed editor in the X server that xvfb-run made, whose
# window then carries the program's icon.
# Usage: InstallTest.sh BUILD_DIR PICTURE.jpg
set -euo pipefail
build_dir=$1 picture=$2
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix
id=ru.quorvane.tavrix

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

missing=0
for file in bin/tavrix bin/tavrix-batch share/tavrix/Help.chm \
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml; do
  [ -s "$prefix/$file" ] || { echo "not installed: $file"; missing=1; }
done
for size in 16 22 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [ ! -s "$icon" ]; then
    echo "not installed: $icon"
    missing=1
  elif [ "$(identify -format '%wx%h' "$icon")" != "${size}x${size}" ]; then
    echo "$icon is $(identify -format '%wx%h' "$icon"), not ${size}x${size}"
    missing=1
  fi
done
[ "$missing" = 0 ]

desktop-file-validate "$prefix/share/applications/$id.desktop"
# The metainfo with the entry and the icons it names, as a software centre sees them.
appstreamcli validate-tree --pedantic --no-net "$prefix"

# The newest release the page announces is this build's version.
release=$(grep -o -m1 '<release version="[^"]*"' "$prefix/share/metainfo/$id.metainfo.xml")
version=$("$prefix/bin/tavrix-batch" --version | grep -o '[0-9][0-9.]*' | head -1)
[ "$release" = "<release version=\"$version\"" ] ||
  { echo "metainfo's newest release ($release) is not version $version"; exit 1; }

# The installed editor, started the way the desktop entry starts it, opens the
# picture: its name shows in the window title. A .jpeg name on purpose.
cp "$picture" "$work/photo.jpeg"
cd "$work"
"$prefix/bin/tavrix" photo.jpeg &
pid=$!
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || { echo "the installed tavrix exited early"; exit 1; }
  window=$(xwininfo -root -tree 2>/dev/null | awk '/photo\.jpeg/ {print $1; exit}')
  if [ -n "$window" ]; then
    echo "the installed tavrix shows photo.jpeg"
    # The task bar's icon: the program's own (X11 takes it up to 128 pixels).
    sizes=$(xprop -id "$window" _NET_WM_ICON | grep -ao 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
    echo "window icons: $sizes"
    grep -q 'Icon (128 x 128)' <<<"$sizes" || { echo "the window has not the program's icon"; exit 1; }
    exit 0
  fi
  sleep 0.1
done
echo "no window titled with photo.jpeg appeared"
xwininfo -root -tree | grep -i tavrix || true
exit 1
