#!/usr/bin/env bash
# Runs every test: the fuzz target built with clang and run for a minute
# (after replaying the inputs that ever found a fault), then the release
# build, the arm64 build (Debian's cross toolchain; its unit tests under
# qemu-user, its program and package driven by the release build's
# end-to-end tests) and the AddressSanitizer + UndefinedBehaviorSanitizer
# build, each configured, built and tested by its CMake workflow preset
# (warnings are errors). A build's whole output goes to build/<preset>.log;
# what is printed is each test run's summary, and the log's end when
# something fails. The last line printed is the test runner's summary of the
# sanitizer run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
mkdir -p build
status=0

echo "== fuzz: configure and build (clang, libFuzzer)"
if ! cmake --workflow --preset fuzz >build/fuzz.log 2>&1; then
  tail -n 100 build/fuzz.log
  exit 1
fi
echo "== fuzz: the platform layer for ${HILLS_FUZZ_SECONDS:-60} s"
bash tests/fuzz/run.sh build/fuzz/tests/fuzz/platform_fuzz "${HILLS_FUZZ_SECONDS:-60}" || status=1

for preset in release arm64 asan; do
  echo "== $preset: configure, build and test"
  log="build/$preset.log"
  cmake --workflow --preset "$preset" >"$log" 2>&1 || status=1
  if grep -q '^Test project' "$log"; then
    # The test run without its passing lines: failures with their output, and the summary.
    sed -n '/^Test project/,$p' "$log" |
      grep -v -E '^ *Start +[0-9]+:|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^Total Test time|^$' || true
  else
    tail -n 100 "$log"  # it did not get as far as the tests
  fi
done
exit $status
