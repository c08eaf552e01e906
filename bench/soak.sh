#!/usr/bin/env bash
# The soak run: the real hills in Xvfb for a given time (default ten
# minutes), its memory and its frames sampled every few seconds.
# Usage: bench/soak.sh [seconds, default 600] [seconds between samples, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
bash scripts/install-deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" --target hills hills_soak >/dev/null
build/bench/bench/hills_soak build/bench/src/hills "${1:-600}" "${2:-3}"
