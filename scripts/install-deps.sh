#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing hills need,
# and only those that are missing. Needs root (or sudo) when something is missing.
set -euo pipefail

packages=(cmake g++ make pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
          libsdl2-dev libx11-dev libxext-dev libxtst-dev libxcb1-dev libxcb-shm0-dev libwayland-dev zlib1g-dev
          xvfb xdotool valgrind clang libclang-rt-dev
          dpkg-dev lintian appstream desktop-file-utils man-db groff-base
          weston libegl-mesa0 libgl1-mesa-dri
          sway wtype grim util-linux)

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
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
