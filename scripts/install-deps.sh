#!/usr/bin/env bash
# Installs the Debian packages that a job of the project needs, and only those
# that are missing. Needs root (or sudo) when something is missing.
# Usage: install-deps.sh run | package [ARCH] | test | bench
#   run      building hills and running it (with a virtual X server and a
#            screenshot where there is no display)
#   package  building the Debian package for ARCH (this machine's, or arm64
#            with Debian's cross toolchain)
#   test     everything the test command uses: the tests' libraries and
#            tools, the compositors, the package checks and the arm64 build
#            run under qemu
#   bench    the test packages and Google Benchmark
set -euo pipefail

native=$(dpkg --print-architecture)

# Building the program: the compiler, CMake and the libraries it links.
build=(cmake g++ make pkg-config libsdl2-dev libx11-dev libxext-dev libxcb1-dev libxcb-shm0-dev libwayland-dev)
# Running it without a display, and its screenshot.
run=(xvfb xdotool zlib1g-dev)
# Making the Debian package (dpkg-shlibdeps, dpkg-buildflags, strip).
package=(dpkg-dev file binutils)

# What a cross build for ARCH needs: the cross compiler and the libraries of
# that architecture, beside this machine's.
cross() {
  local arch=$1 gnu
  case "$arch" in
    arm64) gnu=aarch64-linux-gnu ;;
    amd64) gnu=x86-64-linux-gnu ;;
    *) echo "no cross build for $arch" >&2; exit 2 ;;
  esac
  echo "g++-$gnu binutils-$gnu"
  for p in libsdl2-dev libx11-dev libxext-dev libxcb1-dev libxcb-shm0-dev libwayland-dev; do
    echo "$p:$arch"
  done
}

group=${1:-test}
arch=${2:-$native}
packages=()
foreign=""
case "$group" in
  run) packages=("${build[@]}" "${run[@]}") ;;
  package)
    packages=("${build[@]}" "${package[@]}")
    if [ "$arch" != "$native" ]; then
      foreign=$arch
      read -r -a more <<<"$(cross "$arch" | tr '\n' ' ')"
      packages+=("${more[@]}")
    fi
    ;;
  test | bench)
    foreign=arm64
    [ "$native" = arm64 ] && foreign=amd64
    read -r -a more <<<"$(cross "$foreign" | tr '\n' ' ')"
    packages=("${build[@]}" "${run[@]}" "${package[@]}" "${more[@]}"
              googletest libgtest-dev libgmock-dev "libgtest-dev:$foreign" "libgmock-dev:$foreign"
              libxtst-dev valgrind clang libclang-rt-dev qemu-user
              lintian appstream desktop-file-utils man-db groff-base
              weston libegl-mesa0 libgl1-mesa-dri
              sway wtype grim twm util-linux git)
    [ "$group" = bench ] && packages+=(libbenchmark-dev)
    ;;
  *)
    echo "usage: install-deps.sh run | package [ARCH] | test | bench" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ -n "$foreign" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
  $sudo dpkg --add-architecture "$foreign"
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
