#!/usr/bin/env bash
# Builds the Debian package of hills, as a Debian package build does: with
# the distribution's compiler and linker flags (dpkg-buildflags, every
# hardening feature), warnings left as warnings, and the program alone.
# Usage: package.sh [ARCH] [OUTDIR] [BUILDDIR]
#   ARCH      this machine's architecture (the default), or arm64, built with
#             Debian's cross toolchain
#   OUTDIR    where hills_<version>_<ARCH>.deb is put (default: build)
#   BUILDDIR  where it is built (default: build/package-ARCH)
# The package's time stamps are SOURCE_DATE_EPOCH's, or the release's when it
# is unset, and its Installed-Size is counted as dpkg-gencontrol counts it, so
# that the same source gives the same bytes wherever it is built, on any file
# system, with git or without.
set -euo pipefail
cd "$(dirname "$0")/.."
# As dpkg-buildpackage does: what the build makes is readable by all,
# whatever the builder's umask (the package's archive keeps its members' modes).
umask 022
native=$(dpkg --print-architecture)
arch=${1:-$native}
out=${2:-build}
build=${3:-build/package-$arch}

cross=()
if [ "$arch" != "$native" ]; then
  case "$arch" in
    arm64) cross=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake") ;;
    *) echo "package.sh: no cross build for $arch" >&2; exit 2 ;;
  esac
fi

# The flags of the package's architecture, with the file-name prefix map of
# this source folder, so that nothing of where it is built stays in the binary.
# Stack-clash protection and control-flow protection (CET on x86-64, branch
# protection on arm64) are added where this dpkg does not add them itself.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=$arch
flag() { dpkg-buildflags --get "$1"; }
# CXXFLAGS and LDFLAGS of the environment come last, as a distribution's
# own build would add them.
cxxflags="$(flag CPPFLAGS) $(flag CXXFLAGS) ${CXXFLAGS:-}"
case "$arch" in
  amd64) protection=(-fstack-clash-protection -fcf-protection) ;;
  arm64) protection=(-fstack-clash-protection -mbranch-protection=standard) ;;
  *) protection=(-fstack-clash-protection) ;;
esac
for f in "${protection[@]}"; do
  case " $cxxflags " in *" ${f%%=*}"*) ;; *) cxxflags+=" $f" ;; esac
done
ldflags="$(flag LDFLAGS) ${LDFLAGS:-}"
# The build folder, wherever it is, is named alike in what the compiler
# records (the last map that matches a path wins).
rm -rf "$build"
mkdir -p "$build"
cxxflags+=" -ffile-prefix-map=$(cd "$build" && pwd)=build"

echo "building the Debian package for $arch in $build (its output in $build.log)" >&2
cmake -S . -B "$build" "${cross[@]}" -DCMAKE_BUILD_TYPE=Release -DHILLS_TESTS=OFF -DHILLS_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$build.log" 2>&1 ||
  { cat "$build.log"; exit 1; }
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >>"$build.log" 2>&1 || { tail -n 60 "$build.log"; exit 1; }
(cd "$build" && cpack -G DEB) >>"$build.log" 2>&1 || { tail -n 60 "$build.log"; exit 1; }
deb=$(ls "$build"/hills_*_"$arch".deb)

# CPack counts the sizes of the directories it packs, which differ from one
# file system to the next (4 KiB a directory on ext4, less on tmpfs).
# dpkg-gencontrol counts each file and symbolic link in whole KiB, rounded
# up, and anything else as 1 KiB: the package is made again with that figure,
# by dpkg-deb, whose time stamps are SOURCE_DATE_EPOCH's as CPack's were.
tree="$build/deb-tree"
rm -rf "$tree"
dpkg-deb -R "$deb" "$tree"
size=$(cd "$tree" && find . -path ./DEBIAN -prune -o \( -type f -o -type l \) -printf '%s\n' -o -printf 'other\n' |
       awk '$1 == "other" { n += 1; next } { n += int(($1 + 1023) / 1024) } END { print n }')
sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$tree/DEBIAN/control"
grep -qx "Installed-Size: $size" "$tree/DEBIAN/control" || { echo "package.sh: no Installed-Size in the control file" >&2; exit 1; }
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(sed -n 's/^set(CPACK_HILLS_SOURCE_DATE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")}
[ -n "$SOURCE_DATE_EPOCH" ] || { echo "package.sh: no release date in $build/CPackConfig.cmake" >&2; exit 1; }
mkdir -p "$out"
SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH dpkg-deb --root-owner-group -Zxz -z9 --build "$tree" "$out/$(basename "$deb")" >>"$build.log"
echo "$out/$(basename "$deb")"
