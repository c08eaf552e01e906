#!/usr/bin/env bash
# Replays the checked-in corpus (where an input that found a fault is kept
# once the fault is fixed), then fuzzes the platform layer for a bounded time,
# starting from it and from the seeds (short inputs that make the calls a
# program makes), a quarter of the time each in private X servers of three
# kinds (24-bit colour, 16-bit colour: every pixel converted, and one without
# MIT-SHM: plain puts) and under the fuzz target's own hostile Wayland
# compositor.
# Usage: tests/fuzz/run.sh FUZZER [seconds, default 60]
set -euo pipefail
fuzzer=$(realpath "$1")
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT

xvfb_pid=
# Starts a private X server with the options given; DISPLAY names it.
start_server() {
  [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  exec 3< <(Xvfb -displayfd 1 -nolisten tcp "$@" 2>/dev/null)
  xvfb_pid=$!
  read -r -t 10 number <&3 || { echo "could not start Xvfb" >&2; exit 1; }
  export DISPLAY=":$number"
}
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

cd "$work"
mkdir corpus artifacts
start_server -screen 0 1024x768x24
echo "replaying $(ls "$here/corpus" | wc -l) checked-in inputs"
"$fuzzer" -runs=0 "$here/corpus" 2>replay.log || { cat replay.log; exit 1; }
cp "$here/corpus"/* "$here/seeds"/* corpus/ 2>/dev/null || true
part=$(( (seconds + 3) / 4 ))
# Fuzzes for `part` seconds where the environment says; a fault found ends the run.
fuzz_once() {
  echo "fuzzing for $part s $1"
  if ! "${@:2}" "$fuzzer" -max_total_time="$part" -timeout=10 -rss_limit_mb=3072 -max_len=2048 \
       -artifact_prefix="$work/artifacts/" -print_final_stats=1 corpus >fuzz.log 2>&1; then
    tail -n 60 fuzz.log
    mkdir -p "$here/found"
    cp artifacts/* "$here/found/" 2>/dev/null || true
    echo "a fault was found $1: the input is in tests/fuzz/found (add it to tests/fuzz/corpus once fixed)"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' fuzz.log || tail -n 3 fuzz.log
}
for server in "-screen 0 1024x768x24" "-screen 0 1024x768x16" "-screen 0 1024x768x24 -extension MIT-SHM"; do
  # shellcheck disable=SC2086
  start_server $server
  fuzz_once "on Xvfb $server" env
done
fuzz_once "under the hostile Wayland compositor" env -u DISPLAY HILLS_FUZZ_WAYLAND=1
