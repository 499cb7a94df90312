#!/usr/bin/env bash
# make tracking-eval: the tracking figures of the bundled forest (models/forest.cfg) on scripted
# synthetic recordings: two people holding still, one head turning at 60 and at 120 deg/s, one
# and two people moving freely, and two people walking past each other (the nearer hiding the
# other). Prints kestrune-eval's JSON summary of each; its "tracking" object holds the smoothed
# errors, the still jitter and the lag (raw against smoothed) and the identities.
# Recordings go to data/generated/tracking/.
#   BUILD_DIR (default build)   where the tools are
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
out=data/generated/tracking
mkdir -p "$out"

render() {  # name, synth flags
    local dir=$out/$1
    shift
    if [[ ! -f $dir/poses.jsonl || "$(cat "$dir.recipe" 2>/dev/null)" != "$*" ]]; then
        echo "tracking-eval: rendering $dir" >&2
        rm -rf "$dir" "$dir.recipe"
        "$bin/kestrune-synth" --out "$dir" "$@" > /dev/null
        echo "$*" > "$dir.recipe"
    fi
}
render still-pair --frames 300 --seed 9111 --people 2 --script still --max-pitch 15 --max-yaw 20 --max-roll 10 \
    --min-distance 900 --max-distance 1300
render turn-60 --frames 300 --seed 9102 --script turn --turn-speed 60 --min-distance 900 --max-distance 1500
render turn-120 --frames 300 --seed 9103 --script turn --turn-speed 120 --min-distance 900 --max-distance 1500
render moving-single --frames 300 --seed 9104 --motion --min-distance 800 --max-distance 1400
render moving-pair --frames 300 --seed 9105 --people 2 --motion --min-distance 1000 --max-distance 1600
render cross --frames 480 --seed 9106 --people 2 --script cross

for name in still-pair turn-60 turn-120 moving-single moving-pair cross; do
    echo "tracking-eval: $name" >&2
    "$bin/kestrune-eval" --config models/forest.cfg "$out/$name" 2> /dev/null
done
