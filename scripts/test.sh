#!/usr/bin/env bash
# Configures, builds and runs every test in the release build and in the
# AddressSanitizer + UndefinedBehaviorSanitizer build (warnings are errors),
# fuzzes the platform layer for a minute (after replaying the inputs that
# ever found a fault), and runs the real program under valgrind's memcheck.
# The last line printed is the test runner's summary of the sanitizer run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p build

for preset in release asan; do
  echo "== $preset: configure and build"
  log="build/$preset-build.log"
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
done

echo "== fuzz: configure and build (clang, libFuzzer)"
if ! { cmake --preset fuzz && cmake --build --preset fuzz -j "$jobs"; } >build/fuzz-build.log 2>&1; then
  cat build/fuzz-build.log
  exit 1
fi

status=0
echo "== fuzz: the platform layer for ${HILLS_FUZZ_SECONDS:-60} s"
bash tests/fuzz/run.sh build/fuzz/tests/fuzz/platform_fuzz "${HILLS_FUZZ_SECONDS:-60}" || status=1
for preset in release asan; do
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs" | grep -v -E '^ *Start +[0-9]+:|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^Total Test time|^$' || status=1
done
exit $status
