#!/usr/bin/env bash
# Configures and builds one CMake preset, saying so in a line a step and
# showing the build's own progress; the configure and build output goes to
# build/PRESET.log and is shown when a step fails.
# Usage: build.sh PRESET
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
mkdir -p build
log=build/$preset.log
echo "configuring build/$preset (its output in $log)"
cmake --preset "$preset" >"$log" 2>&1 || { tail -n 60 "$log" >&2; exit 1; }
# The build's own progress, its percentages on one line; the rest to the log.
printf 'building build/%s:' "$preset"
set +e
cmake --build --preset "$preset" -j "$(nproc 2>/dev/null || echo 2)" 2>&1 | tee -a "$log" |
  grep --line-buffered -o -E '^\[ *[0-9]+%\]' | tr -d '[] ' | uniq | while read -r percent; do printf ' %s' "$percent"; done
status=${PIPESTATUS[0]}
set -e
echo
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  exit "$status"
fi
