#!/usr/bin/env bash
# make forest-eval: evaluates the bundled forest (models/forest.cfg) on held-out synthetic
# recordings whose seeds were never used in training: one person per frame, and two.
# Prints one JSON summary per run; plots go to data/generated/eval/.
#   BUILD_DIR (default build)   where the tools are
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
out=data/generated/eval
mkdir -p "$out"

render() {  # name, synth flags
    local dir=$out/$1
    shift
    if [[ ! -f $dir/poses.jsonl || "$(cat "$dir.recipe" 2>/dev/null)" != "$*" ]]; then
        echo "forest-eval: rendering $dir" >&2
        rm -rf "$dir" "$dir.recipe"
        "$bin/kestrune-synth" --out "$dir" "$@" > /dev/null
        echo "$*" > "$dir.recipe"
    fi
}
render single --frames 500 --seed 9001
render pair --frames 500 --seed 9002 --people 2

for run in "single 5" "single 10" "pair 5"; do
    read -r name stride <<< "$run"
    echo "forest-eval: $name, stride $stride" >&2
    "$bin/kestrune-eval" --config models/forest.cfg --stride "$stride" \
        --plot "$out/$name-stride$stride.png" "$out/$name" 2> /dev/null
done
