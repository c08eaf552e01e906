#!/usr/bin/env bash
# The README's commands as a newcomer meets them: in a minimal Debian root
# (debootstrap --variant=minbase, from this machine's own apt sources, made
# once and kept in DIR/base), a copy of it made afresh each run, and there:
# the README's first line (make and git installed, the source cloned, from
# this checkout's commits instead of the public repository), `make run` as a
# user without root (one line that says what to do), then as root (its steps'
# lines and no other tool's noise, exit 0, a screenshot of the picture where
# it belongs), and `make package` (lintian clean).
# Whatever starts a display runs in a network namespace of its own, so that
# no X server of the root's reaches this machine's, or the other way round.
# Usage: check.sh SRC DIR
# Needs root and the Debian archive this machine's apt sources name; without
# either it skips (77) with one line that says so. Any other fault ends it
# with a line that names the command that failed.
set -Eeuo pipefail
trap 'code=$?; echo "fresh root: line $LINENO failed (exit $code): $BASH_COMMAND"; exit $code' ERR
src=$(cd "$1" && pwd)
dir=$2
[ "$(id -u)" -eq 0 ] || { echo "skipped: making a Debian root needs root"; exit 77; }
[ ! -e /.hills-fresh-root ] || { echo "skipped: this is such a root already"; exit 77; }
command -v debootstrap >/dev/null || { echo "no debootstrap (bash scripts/install-deps.sh test installs it)"; exit 1; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# This machine's Debian release (bookworm, trixie, ...), and the places of
# its archive in its own apt sources, one-line (sources.list, *.list) or
# deb822 (*.sources): "URI SUITE" for the release and its -updates and
# -security suites.
. /etc/os-release
suite=${VERSION_CODENAME:?no release name in /etc/os-release}
sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # deb [options] URI SUITE COMPONENT...
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" && NF >= 4 { print $2, $3 }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Paragraphs of fields; a paragraph names every URI for every suite.
    awk 'function flush(  i, j) {
           if (types ~ /(^| )deb( |$)/ && enabled != "no")
             for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print uris[i], suites[j]
           types = ""; enabled = ""; nu = 0; ns = 0
         }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         { field = tolower($1); sub(/:$/, "", field); $1 = "" }
         field == "types" { types = $0 " " }
         field == "enabled" { enabled = tolower($2) }
         field == "uris" { nu = split($0, uris, " ") }
         field == "suites" { ns = split($0, suites, " ") }
         END { flush() }' "$f"
  done
}
places=$(sources | awk -v s="$suite" '$2 == s || $2 == s "-updates" || $2 == s "-security"' | sort -u)
mirror=$(awk -v s="$suite" '$2 == s { print $1; exit }' <<<"$places")
[ -n "$mirror" ] ||
  { echo "skipped: this machine's apt sources (sources.list, sources.list.d) name no archive of Debian $suite"; exit 77; }
mirror=${mirror%/}

# Without the archive there is no root to make, nor packages to install in it.
if ! wget -q -T 30 -t 2 -O /dev/null "$mirror/dists/$suite/InRelease" 2>/dev/null; then
  echo "skipped: the Debian archive $mirror cannot be reached (a fresh $suite root needs it)"
  exit 77
fi

base=$dir/base
if [ ! -e "$base/.complete" ]; then
  echo "making a minimal $suite root from $mirror (once; kept in $base)"
  rm -rf "$base" "$base.new"
  debootstrap --variant=minbase "$suite" "$base.new" "$mirror" >"$dir/debootstrap.log" 2>&1 ||
    { tail -n 30 "$dir/debootstrap.log"; echo "fresh root: debootstrap failed"; exit 1; }
  # The same suites of the archive as this machine's (the release, its
  # updates and security), as a new machine of this release lists them; no
  # other archive of this machine's, whose keys the root would not have.
  rm -f "$base.new/etc/apt/sources.list"
  while read -r uri s; do
    printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n' "$uri" "$s"
  done <<<"$places" >"$base.new/etc/apt/sources.list.d/debian.sources"
  touch "$base.new/.complete"
  mv "$base.new" "$base"
fi

root=$dir/root
rm -rf "$root"
cp -a "$base" "$root"
mkdir -p "$dir/apt-archives/partial"
touch "$root/.hills-fresh-root"
# The clone's source: this checkout's commits.
git clone -q --bare "$src" "$root/srv/hills.git"

# Runs a command in the root as USER (root or newcomer), with or without the
# network: a mount and process namespace of its own, so that nothing it
# starts outlives it, and for "nonet" a network namespace with loopback only.
in_root() {
  local net=$1 user=$2
  shift 2
  local flags=(--mount --pid --ipc --fork --kill-child)
  [ "$net" = nonet ] && flags+=(--net)
  unshare "${flags[@]}" -- bash -s "$root" "$net" "$user" "$*" <<'INSIDE'
set -e
root=$1 net=$2 user=$3 command=$4
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
mount --bind "$(dirname "$root")/apt-archives" "$root/var/cache/apt/archives"
[ "$net" = nonet ] && ip link set lo up
home=/root
[ "$user" = root ] || home=/home/$user
exec chroot "$root" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  runuser -u "$user" -- bash -c "$command"
INSIDE
}

fail() {
  echo "fresh root: $*"
  exit 1
}

# The README's first line, with this checkout in place of the repository.
first=$(grep -m1 -E '^apt-get update && apt-get install .*git clone ' "$src/README.md") ||
  fail "the README has no line that installs make and git and clones the source"
url=$(grep -oE 'git clone [^ ]+' <<<"$first" | cut -d' ' -f3)
first=${first/"$url"//srv/hills.git}
echo "the README's first line: $first"
in_root net root "export DEBIAN_FRONTEND=noninteractive; cd /root && $first" >"$dir/first-line.log" 2>&1 ||
  { tail -n 30 "$dir/first-line.log"; fail "the README's first line failed"; }
[ -f "$root/root/hills/Makefile" ] || fail "the README's first line left no hills/Makefile in the home folder"

# A user without root or sudo, the packages missing: one line that says what to do.
in_root net root "useradd -m newcomer && git clone -q /srv/hills.git /home/newcomer/hills && chown -R newcomer: /home/newcomer/hills" ||
  fail "could not give a user without root the source"
status=0
out=$(in_root nonet newcomer "cd ~/hills && make run" 2>&1) || status=$?
echo "make run as a user without root: exit $status"
sed 's/^/  | /' <<<"$out"
[ "$status" -ne 0 ] || fail "make run without root and without the packages succeeded"
grep -q 'as root, run: .*apt-get install .*libx11-dev' <<<"$out" || fail "make run without root did not say what to run as root"

# make run as root: its install step needs the network; the rest, which starts
# a display, runs without it.
in_root net root "cd ~/hills && bash scripts/install-deps.sh run" >"$dir/run-install.log" 2>&1 ||
  { cat "$dir/run-install.log"; fail "the run command's install step failed"; }
status=0
out=$(in_root nonet root "cd ~/hills && make run" 2>&1) || status=$?
echo "make run as root: exit $status"
sed 's/^/  | /' <"$dir/run-install.log"
sed 's/^/  | /' <<<"$out"
[ "$status" -eq 0 ] || fail "make run ended with $status"
noise=$(cat "$dir/run-install.log" - <<<"$out" | grep -v -E '^(installing [0-9]+ Debian packages|configuring build/run|building build/run:|No display: running hills|hills exited with code 0|screenshot: )' || true)
[ -z "$noise" ] || fail "make run printed more than its steps: $noise"
in_root nonet root "cd ~/hills && build/run/tests/support/hills_screenshot --check screenshots/hills.png" ||
  fail "make run's screenshot does not show the picture"

# make package, and lintian on what it made.
in_root net root "cd ~/hills && bash scripts/install-deps.sh package && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lintian" \
  >"$dir/package-install.log" 2>&1 || { tail -n 30 "$dir/package-install.log"; fail "the package's install step failed"; }
in_root nonet root "cd ~/hills && make package" >"$dir/package.log" 2>&1 ||
  { tail -n 30 "$dir/package.log"; fail "make package failed"; }
deb=$(tail -n 1 "$dir/package.log")
echo "make package: $deb"
status=0
out=$(in_root nonet root "cd ~/hills && lintian --fail-on error,warning --pedantic $deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$out" || true
[ "$status" -eq 0 ] || fail "lintian finds fault with $deb"
echo "fresh root: the README's commands work on a new $suite machine"
rm -rf "$root"
