#!/usr/bin/env bash
# Installs the Debian packages that a job of the project needs, and only those
# that are missing. Needs root (or sudo) when something is missing; without
# either it prints the apt-get line a root user would run. It says in one
# line what it installs; apt's own output goes to build/install-deps.log and
# is shown only when apt fails.
# Usage: install-deps.sh [--list] run | package [ARCH] | test | bench
#   run      building hills and running it (with a virtual X server and a
#            screenshot where there is no display)
#   package  building the Debian package for ARCH (this machine's, or arm64
#            with Debian's cross toolchain)
#   test     everything the test command uses: the tests' libraries and
#            tools, the compositors, the package checks and the arm64 build
#            run under qemu
#   bench    the test packages and Google Benchmark
# With --list it installs nothing and prints the job's packages, one line.
set -euo pipefail
cd "$(dirname "$0")/.."
list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi

native=$(dpkg --print-architecture)

# Building the program: the compiler, CMake and the libraries it links.
build=(cmake g++ make pkg-config libx11-dev libxext-dev libxcb1-dev libxcb-shm0-dev libxau-dev libwayland-dev libxkbcommon-dev wayland-protocols)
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
  # The C++ runtime of that architecture where its loader looks (the cross
  # toolchain's own copy is not there): the emulated programs load it, and
  # dpkg-shlibdeps reads it for the package's dependencies.
  for p in libstdc++6 libgcc-s1 libx11-dev libxext-dev libxcb1-dev libxcb-shm0-dev libxau-dev libwayland-dev libxkbcommon-dev; do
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
              libxtst-dev libxres-dev valgrind gdb clang libclang-rt-dev qemu-user
              lintian appstream desktop-file-utils man-db groff-base
              weston libegl-mesa0 libgl1-mesa-dri
              sway wtype grim twm util-linux git x11-xkb-utils
              clang-format debootstrap wget iproute2)
    [ "$group" = bench ] && packages+=(libbenchmark-dev linux-perf)
    ;;
  *)
    echo "usage: install-deps.sh run | package [ARCH] | test | bench" >&2
    exit 2
    ;;
esac

if $list; then
  echo "${packages[*]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

add_arch=""
if [ -n "$foreign" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
  add_arch="dpkg --add-architecture $foreign && "
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: ${#missing[@]} Debian packages are missing; as root, run:" \
         "${add_arch}apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi

mkdir -p build
log=build/install-deps.log
echo "installing ${#missing[@]} Debian packages (apt-get; its output in $log)"
export DEBIAN_FRONTEND=noninteractive
{
  [ -z "$add_arch" ] || "${sudo[@]}" dpkg --add-architecture "$foreign"
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
} >"$log" 2>&1 || {
  tail -n 40 "$log" >&2
  echo "install-deps.sh: apt-get could not install: ${missing[*]}" >&2
  exit 1
}
