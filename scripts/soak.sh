#!/usr/bin/env bash
# Soak test: the Java host runs the tracker on the virtual camera for the given number of
# seconds (default 1800) with the bundled forest, polling the poses at 60 Hz, while the
# JVM's resident memory is sampled every 10 s. Prints the figures and fails when the
# resident memory at the end exceeds the one after the first minute by more than 5 %.
# The Java heap is fixed and touched at start, so a growing resident size is the native
# side's (the library, OpenNI, the virtual camera), not the collector warming up.
#
#   SOAK_CONFIG     configuration file (default models/forest.cfg)
#   SOAK_RECORDING  recording to play (default data/generated/soak, made by kestrune-synth)
#   SOAK_BUILD      build directory (default build)
#   SOAK_JAVA_OPTIONS  JVM options (default: a fixed, pre-touched 64 MB heap)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${SOAK_SECONDS:-1800}}
build=${SOAK_BUILD:-build}
config=${SOAK_CONFIG:-models/forest.cfg}
recording=${SOAK_RECORDING:-data/generated/soak}
out="$build/soak"
warmup=60
limit_percent=5
mkdir -p "$out"

[ -f "$config" ] || { echo "soak: $config: no configuration file" >&2; exit 1; }
if [ ! -f "$recording/camera.json" ]; then
  "$build/bin/kestrune-synth" --out "$recording" --frames 150 --seed 11 --motion >/dev/null
fi
(( seconds > warmup )) || { echo "soak: needs more than $warmup seconds" >&2; exit 2; }

# The build's virtual camera through a private OpenNI registration: no root, the machine's untouched.
mkdir -p "$out/openni/var/lib/ni"
printf '<Modules>\n\t<Module path="%s" />\n</Modules>\n' "$(cd "$build/lib" && pwd)/libkestrune-virtualcam.so" \
  > "$out/openni/var/lib/ni/modules.xml"
echo '<Licenses />' > "$out/openni/var/lib/ni/licenses.xml"
export OPEN_NI_INSTALL_PATH="$(cd "$out/openni" && pwd)"
export JAVA_TOOL_OPTIONS=${SOAK_JAVA_OPTIONS:--Xms64m -Xmx64m -XX:+AlwaysPreTouch}
KESTRUNE_DEPTH_SOURCE="$recording" xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/bin/kestrune-host" --config "$config" --seconds "$seconds" --rate 60 >"$out/host.jsonl" 2>"$out/host.err" &
runner=$!

# The JVM is the descendant of the runner that runs the host class.
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do echo "$child"; descendants "$child"; done
}
jvm=""
for _ in $(seq 100); do
  for pid in $(descendants "$runner"); do
    if { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q 'orvel.kestrune.KestruneHost'; then jvm=$pid; fi
  done
  [ -n "$jvm" ] && break
  sleep 0.1
done
[ -n "$jvm" ] || { echo "soak: the host did not start" >&2; wait "$runner" || true; cat "$out/host.err" >&2; exit 1; }

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$jvm/status" 2>/dev/null || true; }
start=$(date +%s)
rss_start="" rss_warm="" rss_end="" rss_max=0
: >"$out/rss.tsv"
while kill -0 "$jvm" 2>/dev/null; do
  now=$(( $(date +%s) - start ))
  rss=$(rss_kb)
  if [ -n "$rss" ]; then
    [ -z "$rss_start" ] && rss_start=$rss
    (( now >= warmup )) && [ -z "$rss_warm" ] && rss_warm=$rss
    (( now >= warmup && rss > rss_max )) && rss_max=$rss
    rss_end=$rss
    printf '%d\t%d\n' "$now" "$rss" >>"$out/rss.tsv"
  fi
  sleep 10 & wait $! || true
done
status=0
wait "$runner" || status=$?

# Polls, polls with heads, and changes of the published result between polls; at 60 Hz
# every frame that published a new set shows as one change.
read -r polls with_heads changes < <(awk '
  { n++; h = $0; sub(/^.*"heads":/, "", h)
    if (h != "null}") heads++
    if (n > 1 && h != last) changed++
    last = h }
  END { printf "%d %d %d\n", n, heads, changed }' "$out/host.jsonl")

growth=$(awk -v a="$rss_warm" -v b="$rss_end" 'BEGIN { printf "%.2f", (a > 0 ? 100 * (b - a) / a : 0) }')
echo "soak: $seconds s on $recording with $config (host exit status $status)"
echo "  polls:                 $polls at 60 Hz, $with_heads with heads"
echo "  published pose sets:   $changes changes seen (about one per frame processed with a head)"
echo "  RSS start:             ${rss_start:-?} kB"
echo "  RSS after ${warmup} s:        ${rss_warm:-?} kB"
echo "  RSS end:               ${rss_end:-?} kB (max after ${warmup} s: $rss_max kB, growth $growth %)"
echo "  samples:               $out/rss.tsv, host output: $out/host.jsonl, $out/host.err"

[ "$status" -eq 0 ] || { echo "soak: the host ended with status $status" >&2; exit 1; }
[ "$with_heads" -gt 0 ] || { echo "soak: no poll returned a head" >&2; exit 1; }
if awk -v g="$growth" -v l="$limit_percent" 'BEGIN { exit !(g > l) }'; then
  echo "soak: resident memory grew by $growth % after the first minute (limit $limit_percent %)" >&2
  exit 1
fi
