#!/usr/bin/env bash
# make forest: renders the training recordings and trains the bundled forest
# (models/tree000.data ... tree002.data). Deterministic: the seeds below are the recipe.
# The evaluation recordings (models/evaluate.sh) use other seeds, so they share no person.
#   BUILD_DIR (default build)   where the tools are
#   TREES (default 3)           trees to train
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
trees=${TREES:-3}
training=models/training

# name seed frames: one person per frame, full pose range, a few empty frames and hands.
recordings=("set_a 101 4000" "set_b 102 4000" "set_c 103 4000" "set_d 104 4000"
            "set_e 105 4000" "set_f 106 4000" "set_g 107 4000" "set_h 108 4000")
dirs=()
for r in "${recordings[@]}"; do
    read -r name seed frames <<< "$r"
    dir=$training/$name
    recipe="--frames $frames --seed $seed --empty-rate 0.03 --occluders 0.08"
    if [[ ! -f $dir/poses.jsonl || "$(cat "$dir.recipe" 2>/dev/null)" != "$recipe" ]]; then
        echo "forest: rendering $dir" >&2
        rm -rf "$dir" "$dir.recipe"
        # shellcheck disable=SC2086
        "$bin/kestrune-synth" --out "$dir" $recipe > /dev/null
        echo "$recipe" > "$dir.recipe"
    fi
    dirs+=("$dir")
done

start=$(date +%s)
"$bin/kestrune-train" "${dirs[@]}" --out models/tree --trees "$trees" --seed 7 \
    --patch-size 80 --images-per-tree 32000 --head-patches 12 --extreme-weight 1 --background-patches 18 --head-radius 120 \
    --max-distance 3000 --max-depth 16 --min-patches 20 --min-leaf-patches 5 \
    --rectangle-pairs 2000 --thresholds 10 --lambda 5 --angle-weight 1 --angle-spread 1 > /dev/null
echo "forest: trained $trees trees in $(( $(date +%s) - start )) s" >&2
