#!/usr/bin/env bash
# The run command must build everything the editor uses, Help.chm included: F1 in a
# freshly built editor finds its help file. Checked against this build's own rules.
# Usage: RunTargetsTest.sh RUN_SCRIPT BUILD_DIR
set -euo pipefail
run_script=$1 build_dir=$2
[ -f "$build_dir/build.ninja" ] || { echo "skipped: the build is not a Ninja build"; exit 77; }

line=$(grep -E '^cmake --build .*--target ' "$run_script") || {
  echo "no 'cmake --build ... --target' line in $run_script"
  exit 1
}
read -r -a targets <<<"${line#*--target }"
echo "run targets: ${targets[*]}"

# Every command that building those targets takes, whether or not it is up to date.
commands=$(ninja -C "$build_dir" -t commands "${targets[@]}")
for needed in '/chmcmd .*Help\.hhp' ' -o src/app/tavrix ' ' -o src/batch/tavrix-batch '; do
  if ! grep -qE -- "$needed" <<<"$commands"; then
    echo "building ${targets[*]} runs no command matching '$needed'"
    exit 1
  fi
done
