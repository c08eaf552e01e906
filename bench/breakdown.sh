#!/usr/bin/env bash
# Where a frame of the real program goes: hills runs in a private Xvfb
# (1024x768x24) for a few seconds under perf's software clock, and its samples
# are summed by what they were doing. Prints one table, a column a build.
# Usage: bench/breakdown.sh SECONDS HILLS [ANOTHER_HILLS]
set -euo pipefail
seconds=$1
shift
command -v perf >/dev/null || { echo "the frame's breakdown: no perf here"; exit 0; }
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

# The server picks a free display and says which on a descriptor.
exec {displayfd}>"$work/display"
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
exec {displayfd}>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "the frame's breakdown: Xvfb did not start"; exit 0; }
display=:$(head -n 1 "$work/display")

# The share of the samples in each part of a frame, for one build. A sample
# counts where it was taken (no call chains): the sines and the row's fills
# are functions of their own, the rest of Paint is Paint's; the present's own
# function is mostly its copy, into which the copy is inlined.
profile() {
  local binary=$1 out=$2
  DISPLAY=$display perf record -q -F 4000 -e cpu-clock -o "$work/perf.data" -- \
    timeout -s TERM "$seconds" "$binary" >/dev/null 2>&1 || true
  perf report -q -i "$work/perf.data" --no-children --sort dso,sym --stdio 2>/dev/null |
    awk '
      $1 ~ /%$/ {
        share = $1 + 0
        line = $0
        if (line ~ /ManySines|PlainSines|[^a-z]sin$|__sin/) part = "Paint: its sines"
        else if (line ~ /FillRow|ColorFill/) part = "Paint: its 16,384 fills"
        else if (line ~ /Paint|RandomAdvance/) part = "Paint: the rest"
        else if (line ~ /Device::Clear|FillRect|memset/) part = "clear"
        else if (line ~ /PresentQueue::Present|CopyFrame|memcpy|memmove/) part = "present: the copy into the shared image"
        else if (line ~ /poll|schedule|Wait|AwaitReply|Roundtrip/) part = "present: waits (poll)"
        else if (line ~ /xcb_|Flush|Put|writev|sendmsg|sock|unix_|skb|\[k\]/) part = "present: flush (the socket and the kernel)"
        else if (line ~ /PeekMessage|DispatchMessage|Pump|Look|message|WindowProc|WndProc/) part = "pump (messages, the connection)"
        else part = "the rest"
        sum[part] += share
      }
      END { for (p in sum) printf "%s\t%.1f\n", p, sum[p] }' >"$out"
}

builds=("$@")
for i in "${!builds[@]}"; do
  profile "${builds[$i]}" "$work/parts.$i"
done
printf '| part of a frame (%% of the samples) |'
for b in "${builds[@]}"; do printf ' %s |' "$b"; done
printf '\n|---|'
for _ in "${builds[@]}"; do printf -- '---|'; done
echo
for part in "Paint: its 16,384 fills" "Paint: its sines" "Paint: the rest" "clear" \
  "present: the copy into the shared image" "present: flush (the socket and the kernel)" \
  "present: waits (poll)" "pump (messages, the connection)" "the rest"; do
  printf '| %s |' "$part"
  for i in "${!builds[@]}"; do
    printf ' %s |' "$(awk -F'\t' -v p="$part" '$1 == p { v = $2 } END { print v == "" ? "0.0" : v }' "$work/parts.$i")"
  done
  echo
done
echo "(perf's software clock at 4 kHz, ${seconds} s a build in one Xvfb; a sample counts where it was taken)"
