#!/usr/bin/env bash
# Checks of what a Debian desktop install ships, with Debian's own tools, and
# of how the package is built.
# Usage: check.sh build SRC ARCH DIR | reproducible SRC ARCH DIR | flags SRC ARCH DIR
#                 | permissions DIR | stripped DIR | contents DIR VERSION | lintian DIR
#                 | unpacked DIR E2E_TESTS | desktop FILE | metainfo FILE | manual FILE
# where SRC is the source tree, ARCH the package's architecture and DIR holds
# the one hills_<version>_<ARCH>.deb that the package build made.
set -euo pipefail

package() {
  local found=("$1"/hills_*_*.deb)
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || { echo "expected one hills package in $1" >&2; exit 1; }
  echo "${found[0]}"
}

case "$1" in
  build)
    # As a builder whose umask lets nobody else read what it makes.
    rm -rf "$4"
    umask 077
    bash "$2/scripts/package.sh" "$3" "$4" "$4/build" >/dev/null
    ;;
  reproducible)
    # The same source in another folder, built again: the same bytes. The
    # folder is on another kind of file system where there is one (tmpfs,
    # whose directories have other sizes than ext4's), and holds no git
    # checkout.
    deb=$(package "$4")
    place=/tmp
    [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt 1048576 ] &&
      [ "$(stat -f -c %T "$4")" != tmpfs ] && place=/dev/shm
    copy=$(mktemp -d -p "$place")
    trap 'rm -rf "$copy"' EXIT
    tar -C "$2" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
    bash "$copy/scripts/package.sh" "$3" "$copy/out" "$copy/build/package" >/dev/null
    again=$(package "$copy/out")
    cmp "$deb" "$again" || { echo "built in $copy, the package differs from $deb"; exit 1; }
    ;;
  flags)
    # A distribution's flags, the fortify level of its own among them, are
    # taken, with every protection, and a warning they cause fails nothing.
    rm -rf "$4"
    CXXFLAGS="-O2 -D_FORTIFY_SOURCE=3" bash "$2/scripts/package.sh" "$3" "$4" "$4/build" >/dev/null
    package "$4" >/dev/null
    commands="$4/build/compile_commands.json"
    for f in -D_FORTIFY_SOURCE=3 -fstack-protector-strong -fstack-clash-protection -ffile-prefix-map=; do
      grep -qF -- "$f" "$commands" || { echo "the package was built without $f"; exit 1; }
    done
    case "$3" in
      amd64) grep -qF -- -fcf-protection "$commands" || { echo "no -fcf-protection"; exit 1; } ;;
      arm64) grep -qF -- -mbranch-protection=standard "$commands" || { echo "no branch protection"; exit 1; } ;;
    esac
    if grep -oE -- '-Werror(=[a-z-]+)?' "$commands" | grep -qvx -- '-Werror=format-security'; then
      echo "the package build makes warnings errors"
      exit 1
    fi
    ;;
  permissions)
    # Directories 0755, the program 0755, every other file 0644, all root's.
    deb=$(package "$2")
    bad=$(dpkg-deb -c "$deb" | awk '
      $2 != "root/root" { print; next }
      $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print; next }
      $NF == "./usr/games/hills" { if ($1 != "-rwxr-xr-x") print; next }
      { if ($1 != "-rw-r--r--") print }')
    [ -z "$bad" ] || { echo "wrong owner or mode:"; echo "$bad"; exit 1; }
    ;;
  stripped)
    # As dh_strip leaves a program: no symbol table, no .comment section.
    deb=$(package "$2")
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root"
    sections=$(readelf -W -S "$root/usr/games/hills")
    for s in .comment .symtab .note; do
      if grep -qF "] $s " <<<"$sections"; then  # the name padded: .note, not .note.gnu.build-id
        echo "the program keeps its $s section"
        exit 1
      fi
    done
    ;;
  desktop)
    # Errors fail the validator; warnings and hints are printed, and fail here.
    out=$(desktop-file-validate "$2" 2>&1) || { echo "$out"; exit 1; }
    [ -z "$out" ] || { echo "$out"; exit 1; }
    ;;
  metainfo)
    # Every issue the validator finds, even a pedantic one, fails the check
    # but one: a validator older than AppStream 1.0 (Debian 12's) does not
    # know the developer tag that 1.0 asks for in place of developer_name.
    status=0
    out=$(appstreamcli validate --no-net --pedantic --no-color "$2" 2>&1) || status=$?
    echo "$out"
    [ "$status" -eq 0 ] || exit 1
    if grep -E '^[EWIP]: ' <<<"$out" | grep -qvE '^I: [^ ]+: unknown-tag developer$'; then
      echo "the validator's findings above fail the check"
      exit 1
    fi
    ;;
  manual)
    out=$(man --warnings -l "$2" 2>&1 >/dev/null)
    [ -z "$out" ] || { echo "$out"; exit 1; }
    ;;
  contents)
    deb=$(package "$2")
    listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
    for f in ./usr/games/hills ./usr/share/man/man6/hills.6.gz \
             ./usr/share/applications/io.github.hillsproject.hills.desktop \
             ./usr/share/metainfo/io.github.hillsproject.hills.metainfo.xml \
             ./usr/share/doc/hills/copyright ./usr/share/doc/hills/changelog.gz \
             ./usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/hills.png; do
      grep -qxF "$f" <<<"$listing" || { echo "missing from the package: $f"; exit 1; }
    done
    # The dependencies were read off the binary, the version is the project's.
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libxcb1 libxcb-shm0 libwayland-client0 libxkbcommon0; do
      grep -q "$lib" <<<"$depends" || { echo "Depends lacks $lib: $depends"; exit 1; }
    done
    ! grep -qi 'sdl' <<<"$depends" || { echo "Depends names SDL: $depends"; exit 1; }
    # The program needs only the libraries the README names.
    root=$(mktemp -d)
    dpkg-deb -x "$deb" "$root"
    needed=$(readelf -d "$root/usr/games/hills" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    rm -rf "$root"
    for lib in $needed; do
      case "$lib" in
        libxcb.so.1 | libxcb-shm.so.0 | libXau.so.6 | libwayland-client.so.0 | libxkbcommon.so.0 | libstdc++.so.6 | libm.so.6 | \
          libgcc_s.so.1 | libc.so.6 | ld-linux*.so.*) ;;
        *) echo "the program needs a library the README does not name: $lib"; exit 1 ;;
      esac
    done
    [ "$(dpkg-deb -f "$deb" Version)" = "$3" ] || { echo "version $(dpkg-deb -f "$deb" Version), not $3"; exit 1; }
    # The menu lists it among the games, and the window names its entry.
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root"
    entry="$root/usr/share/applications/io.github.hillsproject.hills.desktop"
    grep -qx 'Categories=Game;.*' "$entry" || { echo "not in the games menu: $(grep Categories "$entry")"; exit 1; }
    grep -qx 'StartupWMClass=io.github.hillsproject.hills' "$entry" || { echo "the entry names no window class"; exit 1; }
    ;;
  lintian)
    deb=$(package "$2")
    # As root lintian says so on stderr; that line is no finding.
    lintian --fail-on error,warning --pedantic "$deb" 2> >(grep -v 'running with root privileges' >&2)
    ;;
  unpacked)
    # The packaged program, unpacked, run to its first exact frames and
    # Escape; a program of another architecture runs under qemu-user.
    deb=$(package "$2")
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root"
    program="$root/usr/games/hills"
    arch=$(dpkg-deb -f "$deb" Architecture)
    if [ "$arch" != "$(dpkg --print-architecture)" ]; then
      case "$arch" in
        arm64) emulator=qemu-aarch64 ;;
        amd64) emulator=qemu-x86_64 ;;
        *) echo "no emulator for $arch"; exit 1 ;;
      esac
      printf '#!/bin/sh\nexec %s -L / "%s" "$@"\n' "$emulator" "$program" >"$root/hills-emulated"
      chmod +x "$root/hills-emulated"
      program="$root/hills-emulated"
    fi
    out=$(HILLS_E2E_BINARY="$program" "$3" \
          --gtest_filter='HillsTest.BorderlessWindowAtTheCornerShowingTheGeneratorsFrames' 2>&1) || { echo "$out"; exit 1; }
    echo "$out"
    grep -qF '[  PASSED  ] 1 test.' <<<"$out"
    ;;
  *)
    echo "unknown check: $1" >&2
    exit 2
    ;;
esac
