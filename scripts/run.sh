#!/usr/bin/env bash
# Runs hills on the user's display. Where there is none, runs it for a few
# seconds in a virtual X server, saves a screenshot, ends it with Escape and
# prints the exit code and the screenshot's path.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/run/src/hills}
shot_tool=build/run/tests/support/hills_screenshot
title="Direct3D (DX9) - Full Screen"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "running hills (Escape or closing its window ends it)"
  "$bin"
  code=$?
  echo "hills exited with code $code"
  exit $code
fi

echo "No display: running hills in a virtual X server for a few seconds."
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r -t 10 number <&3 || { echo "could not start Xvfb" >&2; exit 1; }
export DISPLAY=":$number"
trap 'kill $xvfb_pid 2>/dev/null' EXIT

"$bin" &
pid=$!
sleep 3
mkdir -p screenshots
shot="$PWD/screenshots/hills.png"
"$shot_tool" "$DISPLAY" "$title" "$shot" || shot="(none)"
xdotool mousemove 400 300 >/dev/null 2>&1
xdotool key Escape
wait $pid
code=$?
echo "hills exited with code $code"
echo "screenshot: $shot"
exit $code
