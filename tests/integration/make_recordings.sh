#!/usr/bin/env bash
# Generates the integration tests' recordings once: SYNTH OUTDIR.
#   moving: one person turning and moving the head; fixed: one person holding a known pose;
#   still: one person holding still for longer; pair: two people walking past each other.
set -euo pipefail
synth=$1
out=$2
mkdir -p "$out"

make_one() {
    local name=$1; shift
    local stamp="$out/$name.args"
    if [[ -f "$stamp" && "$(cat "$stamp")" == "$*" && -f "$out/$name/camera.json" ]]; then
        return 0
    fi
    rm -rf "${out:?}/$name" "$stamp"
    "$synth" --out "$out/$name" "$@" > /dev/null
    echo "$*" > "$stamp"
}

make_one moving --frames 40 --seed 501 --people 1 --motion --min-distance 700 --max-distance 1100
make_one fixed --frames 10 --seed 502 --people 1 --pose 20,-30,950,10,-25,5
make_one still --frames 90 --seed 503 --people 1 --pose 30,-20,1000,5,15,0
make_one pair --frames 240 --seed 504 --people 2 --script cross
