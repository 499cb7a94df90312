#!/usr/bin/env bash
# What the running tracker costs, measured in one run from /proc:
#   1. the serial estimate time of a moving-head recording (kestrune-estimate --threads 1, right
#      before and right after step 2), and the CPU those estimates need at 30 fps;
#   2. the Java host tracking that recording on the virtual camera with the window hidden:
#      its CPU over 6 s, and the threads that spent it;
#   3. the same host with OpenNI and no camera (no KESTRUNE_DEPTH_SOURCE): its CPU over 6 s;
#   4. when the build has kestrune-latency: the time from a frame's arrival at the depth node
#      to its poses being published, and the estimate time, as shares of the frame interval.
# Prints the figures and fails when the host takes more than 1.5 x the need, the camera
# without frames 0.05 of a core or more, or the estimate's 99th percentile half a frame or more.
#
#   HOST_CPU_BUILD      build directory (default build)
#   HOST_CPU_CONFIG     configuration file (default models/forest.cfg)
#   HOST_CPU_RECORDING  recording to play (default: generated into BUILD/host-cpu/moving)
#   HOST_CPU_OUT        where the run leaves its files (default BUILD/host-cpu)
#   HOST_CPU_SECONDS    measuring window (default 6)
#   HOST_CPU_FLAGS      extra kestrune-host flags (e.g. "--threads 0")
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${HOST_CPU_BUILD:-build}")
config=${HOST_CPU_CONFIG:-models/forest.cfg}
seconds=${HOST_CPU_SECONDS:-6}
out=$(realpath -m "${HOST_CPU_OUT:-$build/host-cpu}")
recording=${HOST_CPU_RECORDING:-$out/moving}
read -r -a host_flags <<<"${HOST_CPU_FLAGS:-}"
warmup=4
mkdir -p "$out"
ticks=$(getconf CLK_TCK)

[ -f "$config" ] || { echo "host-cpu: $config: no configuration file" >&2; exit 1; }
if [ ! -f "$recording/camera.json" ]; then
  "$build/bin/kestrune-synth" --out "$recording" --frames 90 --seed 29 --people 1 --motion \
    --min-distance 700 --max-distance 1100 >/dev/null
fi

# A private OpenNI registration of this build's virtual camera; the machine's stays untouched.
openni="$out/openni"
mkdir -p "$openni/var/lib/ni"
printf '<Modules>\n\t<Module path="%s" />\n</Modules>\n' "$build/lib/libkestrune-virtualcam.so" \
  >"$openni/var/lib/ni/modules.xml"
echo "<Licenses />" >"$openni/var/lib/ni/licenses.xml"
export OPEN_NI_INSTALL_PATH="$openni"

# 1. Serial estimates: the mean time of the recording's frames (run right before and right after
# the tracking host, so that both see the machine's load of the moment).
serial_mean_ms() {
  "$build/bin/kestrune-estimate" --config "$config" --threads 1 "$recording" 2>/dev/null >"$out/serial-$1.jsonl"
  sed -n 's/.*"ms":\([0-9.e+-]*\).*/\1/p' "$out/serial-$1.jsonl" |
    awk '{ s += $1; n++ } END { if (n) printf "%.3f", s / n }'
}
serial_before=$(serial_mean_ms before)
[ -n "$serial_before" ] || { echo "host-cpu: kestrune-estimate gave no timings" >&2; exit 1; }

descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do echo "$child"; descendants "$child"; done
}
find_jvm() {
  local pid
  for _ in $(seq 100); do
    for pid in $(descendants "$1"); do
      if { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q 'orvel.kestrune.KestruneHost'; then
        echo "$pid"; return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
# "tid:name ticks" for every thread of a process (utime + stime).
thread_ticks() {
  local task
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" '{ line = $0; sub(/^[^(]*\(/, "", line); name = line; sub(/\).*$/, "", name)
           sub(/^.*\) /, "", line); split(line, f, " ")
           gsub(/ /, "_", name); print tid ":" name, f[12] + f[13] }' "$task/stat" 2>/dev/null || true
  done
}
process_ticks() { awk '{ line = $0; sub(/^.*\) /, "", line); split(line, f, " "); print f[12] + f[13] }' "/proc/$1/stat"; }

# Runs the host with the given environment for warmup + seconds, prints "cores" and leaves
# the per-thread breakdown in $out/$1-threads.txt.
measure_host() {
  local name=$1; shift
  env "$@" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$build/bin/kestrune-host" --config "$config" \
    "${host_flags[@]}" --seconds $((warmup + seconds + 2)) >"$out/$name.jsonl" 2>"$out/$name.err" &
  local runner=$! jvm
  jvm=$(find_jvm "$runner") || { echo "host-cpu: the host did not start" >&2; cat "$out/$name.err" >&2; exit 1; }
  sleep "$warmup"
  local before after
  before=$(process_ticks "$jvm"); thread_ticks "$jvm" | sort >"$out/$name-before.txt"
  sleep "$seconds"
  after=$(process_ticks "$jvm"); thread_ticks "$jvm" | sort >"$out/$name-after.txt"
  wait "$runner" || true
  # The busiest threads, then every thread by name (threads inherit their creator's name).
  awk -v t="$ticks" -v s="$seconds" 'NR == FNR { b[$1] = $2; next } { c = ($2 - b[$1]) / t / s
        if (c > 0) printf "    %-30s %.3f\n", $1, c }' \
    "$out/$name-before.txt" "$out/$name-after.txt" | sort -k2 -gr | head -6 >"$out/$name-threads.txt"
  awk -v t="$ticks" -v s="$seconds" 'NR == FNR { b[$1] = $2; next } { n = $1; sub(/^[0-9]*:/, "", n)
        c[n] += ($2 - b[$1]) / t / s; k[n]++ }
      END { for (n in c) if (c[n] > 0) printf "    all %-26s %.3f\n", n " (" k[n] ")", c[n] }' \
    "$out/$name-before.txt" "$out/$name-after.txt" | sort -k4 -gr | head -6 >>"$out/$name-threads.txt"
  awk -v a="$after" -v b="$before" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.3f", (a - b) / t / s }'
}

tracking=$(measure_host tracking KESTRUNE_DEPTH_SOURCE="$recording")
serial_after=$(serial_mean_ms after)
serial_ms=$(awk -v a="$serial_before" -v b="${serial_after:-$serial_before}" 'BEGIN { printf "%.3f", (a + b) / 2 }')
need=$(awk -v ms="$serial_ms" 'BEGIN { printf "%.3f", ms * 30 / 1000 }')
heads=$(grep -c '"heads":\[' "$out/tracking.jsonl" || true)
nocamera=$(measure_host nocamera -u KESTRUNE_DEPTH_SOURCE)
ratio=$(awk -v a="$tracking" -v b="$need" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')

echo "host-cpu: $config on $recording, ${seconds} s windows after ${warmup} s"
echo "  serial estimate:       $serial_ms ms a frame ($serial_before before, $serial_after after), so $need of a core at 30 fps"
echo "  host tracking:         $tracking of a core ($ratio x the need, limit 1.5), $heads polls with heads"
cat "$out/tracking-threads.txt"
echo "  host without a camera: $nocamera of a core (limit 0.05)"
cat "$out/nocamera-threads.txt"

status=0
if [ -x "$build/bin/kestrune-latency" ]; then
  KESTRUNE_DEPTH_SOURCE="$recording" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    "$build/bin/kestrune-latency" --config "$config" --seconds "$seconds" 2>"$out/latency.err" >"$out/latency.json" ||
    { echo "host-cpu: kestrune-latency failed" >&2; cat "$out/latency.err" >&2; status=1; }
  echo "  latency (shares of the frame interval): $(cat "$out/latency.json")"
  p99=$(sed -n 's/.*"estimate":{[^}]*"p99":\([0-9.e+-]*\).*/\1/p' "$out/latency.json")
  if [ -z "$p99" ] || awk -v p="$p99" 'BEGIN { exit !(p > 0.5) }'; then
    echo "host-cpu: the estimate's 99th percentile is ${p99:-missing}, limit 0.5 of a frame" >&2; status=1
  fi
fi
[ "$heads" -gt 0 ] || { echo "host-cpu: no poll returned a head" >&2; status=1; }
if awk -v r="$ratio" 'BEGIN { exit !(r > 1.5) }'; then
  echo "host-cpu: the host takes $ratio x what its estimates need (limit 1.5)" >&2; status=1
fi
if awk -v c="$nocamera" 'BEGIN { exit !(c >= 0.05) }'; then
  echo "host-cpu: the host without a camera takes $nocamera of a core (limit 0.05)" >&2; status=1
fi
exit "$status"
