#!/usr/bin/env bash
# Checks that the tree's C++ files follow its .clang-format: prints the places
# that do not, and how to mend them.
# Usage: check.sh SRC
set -euo pipefail
cd "$1"
mapfile -t files < <(find src tests bench \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
[ ${#files[@]} -gt 0 ] || { echo "no C++ files under $1"; exit 1; }
if ! out=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
  bad=$(grep -oE '^[^:]+\.(cpp|h):' <<<"$out" | sort -u | tr -d ':')
  echo "$(wc -l <<<"$bad") of ${#files[@]} C++ files do not follow .clang-format ($(grep -c 'error:' <<<"$out") places):"
  sed 's/^/  /' <<<"$bad"
  head -n 40 <<<"$out"
  echo "mend them with: clang-format -i $(tr '\n' ' ' <<<"$bad")"
  exit 1
fi
echo "${#files[@]} C++ files follow .clang-format"
