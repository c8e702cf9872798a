#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tavrix need,
# when any of them is missing. Run as root on Debian 12. With the argument "run" it
# also installs what only an interactive session needs: the desktop opener and a
# viewer for Help.chm.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg-dev libpng-dev libgif-dev zlib1g-dev
  # Turning a JPEG without a new encoding (TurboJPEG's transform), and jpegtran beside
  # it in the benchmark.
  libturbojpeg0-dev libjpeg-turbo-progs
  # The picture formats of phones, the web and scanners.
  libwebp-dev libtiff-dev libheif-dev
  googletest libgtest-dev libbenchmark-dev clang-format
  fonts-wine fonts-dejavu-core xvfb xauth x11-utils imagemagick poppler-utils fp-utils
  # Parallel effects, the compressed undo store, metadata, colour profiles, printing.
  libtbb-dev libzstd-dev libexiv2-dev liblcms2-dev libcups2-dev
  # HEIC and AVIF (libheif1 brings the HEVC and AV1 codecs).
  libheif-dev
  # Qt's own Russian catalogue, and the desktop files' validators.
  qt6-translations-l10n desktop-file-utils appstream
  # Fuzzing and the sanitizer build with clang; the batch tool's parallel example;
  # a real CUPS queue that prints to PDF.
  clang libclang-rt-14-dev parallel cups printer-driver-cups-pdf
  # A window manager under Xvfb, for the README's screenshot.
  openbox
)
if [ "${1:-}" = run ]; then
  packages+=(xdg-utils xchm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
