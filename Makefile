# The two commands of the README, and a few helpers behind them.
.PHONY: run test package bench soak clean

# The package's architecture: this machine's, or arm64 (cross-built).
ARCH ?= $(shell dpkg --print-architecture)

# Builds a release and runs hills on your display (or, without one, in a
# virtual X server, keeping a screenshot). Installs what building and
# running need.
run:
	@bash scripts/install-deps.sh run
	@bash scripts/build.sh run
	@bash scripts/run.sh build/run/src/hills

# Builds and runs every test: the release build, the arm64 build, then the
# sanitizer build. Installs the test tools too.
test:
	@bash scripts/install-deps.sh test
	@bash scripts/test.sh

# Builds the Debian package, build/hills_<version>_<ARCH>.deb, as a Debian
# package build does (the distribution's flags).
package:
	@bash scripts/install-deps.sh package $(ARCH)
	@bash scripts/package.sh $(ARCH)

# The benchmarks and the whole program against the floor (not part of test).
bench:
	@bash scripts/install-deps.sh bench
	@bash bench/run.sh

# Ten minutes of hills in a virtual X server, memory and frames sampled.
soak:
	@bash bench/soak.sh

clean:
	rm -rf build
