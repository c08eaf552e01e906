#!/usr/bin/env bash
# Builds a release with the benchmarks and runs them: the Google Benchmarks
# of a frame's parts, then the whole program against the floor in Xvfb.
# Usage: bench/run.sh [seconds per run] [runs] [another build of hills, to
# compare with this one run by run]
set -euo pipefail
other=${3:+$(realpath "$3")}
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" --target hills hills_bench hills_floor hills_fps >/dev/null
build/bench/bench/hills_bench --benchmark_min_time=0.5
echo
build/bench/bench/hills_fps build/bench/src/hills build/bench/bench/hills_floor "${1:-5}" "${2:-5}" ${other:+"$other"}
