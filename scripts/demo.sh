#!/usr/bin/env bash
# make demo: plays a generated recording of two people turning their heads through the
# virtual camera into the tracker, and prints the poses the Java host receives.
#   DEMO_SECONDS (default 6)  how long the host runs
#   VIEWER=1                  show the viewer window (needs a display)
#   BUILD_DIR (default build), DEMO_CONFIG (default models/forest.cfg)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
seconds=${DEMO_SECONDS:-6}
config=${DEMO_CONFIG:-models/forest.cfg}
recording=data/generated/demo
recipe="--frames 120 --seed 2026 --people 2 --motion --min-distance 700 --max-distance 1150"

if [[ ! -f $recording/camera.json || "$(cat "$recording.recipe" 2>/dev/null)" != "$recipe" ]]; then
    echo "demo: generating $recording" >&2
    rm -rf "$recording" "$recording.tmp" "$recording.recipe"
    # shellcheck disable=SC2086
    "$build/bin/kestrune-synth" --out "$recording.tmp" $recipe > /dev/null
    mv "$recording.tmp" "$recording"
    echo "$recipe" > "$recording.recipe"
fi
export KESTRUNE_DEPTH_SOURCE="$PWD/$recording"
if [[ ! -f $config ]]; then
    echo "demo: no forest configuration $config" >&2
    exit 1
fi

host=("$build/bin/kestrune-host" --config "$config" --seconds "$seconds" --rate 5)
if [[ -n ${DISPLAY:-} ]]; then
    [[ ${VIEWER:-0} == 1 ]] && host+=(--viewer)
    exec "${host[@]}"
fi
[[ ${VIEWER:-0} == 1 ]] && echo "demo: no display, so the viewer stays hidden" >&2
exec xvfb-run -a -s "-screen 0 1280x1024x24" "${host[@]}"
