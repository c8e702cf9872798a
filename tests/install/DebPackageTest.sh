#!/usr/bin/env bash
# Builds the Debian package from this build and checks what it holds and what it
# asks the system for.
# Usage: DebPackageTest.sh BUILD_DIR
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
id=ru.quorvane.tavrix

(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >/dev/null)
deb=$(ls "$work"/tavrix_*.deb)
echo "built $(basename "$deb")"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
failed=0
for file in ./usr/bin/tavrix ./usr/bin/tavrix-batch ./usr/share/tavrix/Help.chm \
  ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
  ./usr/share/icons/hicolor/48x48/apps/$id.png ./usr/share/icons/hicolor/256x256/apps/$id.png; do
  grep -qxF "$file" <<<"$files" || { echo "the package lacks $file"; failed=1; }
done
# Nothing from the build tree or the tests.
if grep -E 'test|gtest|\.a$|/include/' <<<"$files"; then
  echo "the package holds files it should not"
  failed=1
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6widgets6 libqt6printsupport6 libqt6network6 libtbb12 libjpeg62-turbo libturbojpeg0 \
  libpng16-16 libgif7 libzstd1 libexiv2-27 liblcms2-2 libcups2 qt6-translations-l10n xdg-utils; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || { echo "Depends lacks $package"; failed=1; }
done
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || failed=1
exit "$failed"
