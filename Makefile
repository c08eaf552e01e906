# The two commands of the README, and a few helpers behind them.
.PHONY: run test package bench soak clean

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# Builds a release and runs hills on your display (or, without one, in a
# virtual X server, keeping a screenshot).
run:
	@bash scripts/install-deps.sh
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) >/dev/null
	@bash scripts/run.sh build/release/src/hills

# Builds and runs every test: the release build, then the sanitizer build.
test:
	@bash scripts/install-deps.sh
	@bash scripts/test.sh

# Builds a release and its Debian package, build/release/hills_<version>_<arch>.deb.
package:
	@bash scripts/install-deps.sh
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) >/dev/null
	@cpack --preset release

# The benchmarks and the whole program against the floor (not part of test).
bench:
	@bash scripts/install-deps.sh
	@bash bench/run.sh

# Ten minutes of hills in a virtual X server, memory and frames sampled.
soak:
	@bash bench/soak.sh

clean:
	rm -rf build
