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
cmake --build --preset bench -j "$jobs" --target hills hills_bench hills_floor hills_fps hills_platform_bench \
  hills_first_frame hills_slow_link >/dev/null
build/bench/bench/hills_bench --benchmark_min_time=0.5
echo
# The window layer's share of a frame: PeekMessage with nothing waiting, and
# the one non-blocking look at the connection it makes at most every 0.5 ms.
build/bench/bench/hills_platform_bench --benchmark_min_time=0.5 2>/dev/null | grep '^BM_'
# The start: from the process's start to its first frame on the screen.
build/bench/bench/hills_first_frame build/bench/src/hills 20
echo

# Paint's instructions a frame, counted by callgrind (the same figure however
# busy the machine is; valgrind's processor has AVX2 but no AVX-512, so this
# is the AVX2 path's figure where the processor has AVX2).
if command -v valgrind >/dev/null; then
  frames=20
  out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*HillImage*Paint*' \
        build/bench/bench/hills_bench --paint-frames $frames 2>&1)
  collected=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$out")
  path=$(grep -o 'on the [a-z0-9]* path' <<<"$out")
  echo "Paint, instructions a frame (callgrind, $path): $((collected / frames))"
else
  echo "Paint, instructions a frame: no valgrind here"
fi

# BM_Paint against BM_Shades (the compute floor's generation), pinned to one
# processor, in alternated pairs: the median of the pairs' ratios.
core=$(( $(nproc) - 1 ))
pairs=8
ratios=()
for i in $(seq $pairs); do
  paint=$(taskset -c $core build/bench/bench/hills_bench --benchmark_filter='^BM_Paint$' --benchmark_min_time=0.3 \
          2>/dev/null | awk '$1 == "BM_Paint" { print $2 }')
  shades=$(taskset -c $core build/bench/bench/hills_bench --benchmark_filter='^BM_Shades$' --benchmark_min_time=0.3 \
           2>/dev/null | awk '$1 == "BM_Shades" { print $2 }')
  ratios+=("$(awk -v p="$paint" -v s="$shades" 'BEGIN { printf "%.3f", p / s }')")
  echo "pair $i on processor $core: BM_Paint $paint us, BM_Shades $shades us"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "BM_Paint / BM_Shades, median of $pairs alternated pairs: $median"
echo
# Then every display side by side: 24-bit with shared memory, 16- and 30-bit,
# no MIT-SHM, TCP, Wayland (headless sway).
build/bench/bench/hills_fps build/bench/src/hills build/bench/bench/hills_floor "${1:-5}" "${2:-5}" ${other:+"$other"}
echo
# Through a slow link (1 MB/s, 50 ms of delay): how soon Escape ends the program.
build/bench/bench/hills_slow_link build/bench/src/hills 3 ${other:+"$other"}
echo
# Where a frame goes, under perf (and the other build's beside it, if given).
bash bench/breakdown.sh 3 build/bench/src/hills ${other:+"$other"}
