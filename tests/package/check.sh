#!/usr/bin/env bash
# Checks of what a Debian desktop install ships, with Debian's own tools.
# Usage: check.sh build DIR CPACK CONFIG | desktop FILE | metainfo FILE | manual FILE | contents DIR | lintian DIR | unpacked DIR E2E_TESTS
# where DIR holds the one hills_<version>_<arch>.deb that CPack made.
set -euo pipefail

package() {
  local found=("$1"/hills_*_*.deb)
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || { echo "expected one hills package in $1" >&2; exit 1; }
  echo "${found[0]}"
}

case "$1" in
  build)
    rm -rf "$2"
    "$3" --config "$4" -B "$2"
    ;;
  desktop)
    # Errors fail the validator; warnings and hints are printed, and fail here.
    out=$(desktop-file-validate "$2" 2>&1) || { echo "$out"; exit 1; }
    [ -z "$out" ] || { echo "$out"; exit 1; }
    ;;
  metainfo)
    appstreamcli validate --no-net --pedantic --no-color "$2"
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
    grep -q 'libsdl2-2.0-0' <<<"$depends" || { echo "Depends lacks SDL: $depends"; exit 1; }
    [ "$(dpkg-deb -f "$deb" Version)" = "$3" ] || { echo "version $(dpkg-deb -f "$deb" Version), not $3"; exit 1; }
    ;;
  lintian)
    deb=$(package "$2")
    # As root lintian says so on stderr; that line is no finding.
    lintian --fail-on error,warning --pedantic "$deb" 2> >(grep -v 'running with root privileges' >&2)
    ;;
  unpacked)
    deb=$(package "$2")
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root"
    out=$(HILLS_E2E_BINARY="$root/usr/games/hills" "$3" \
          --gtest_filter='HillsTest.BorderlessWindowAtTheCornerShowingTheGeneratorsFrames' 2>&1) || { echo "$out"; exit 1; }
    echo "$out"
    grep -qF '[  PASSED  ] 1 test.' <<<"$out"
    ;;
  *)
    echo "unknown check: $1" >&2
    exit 2
    ;;
esac
