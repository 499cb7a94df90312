#!/usr/bin/env bash
# make forest-eval: the bundled forest (models/forest.cfg) on five families of labelled
# recordings, side by side:
#   synth     kestrune-synth      the template's people, trained on (other seeds)
#   mesh      kestrune-meshsynth  lofted mesh heads written apart, trained on too (other seeds)
#   headmesh  kestrune-meshsynth  the held-out family: the mesh scenes with a head of one mesh's
#                                 family for every person (--head-mesh --head-morph), by default
#                                 MNE's MRI-derived average head, never trained on
#   makehuman kestrune-meshsynth  a second held-out family: the same scenes with morphs of the
#                                 MakeHuman base mesh's head (an artist's), never trained on
#   reallusion kestrune-meshsynth the same scenes, each person with a morph of one of the eight
#                                 Reallusion people's heads (men, women, a boy and a girl, with
#                                 their own hair), trained on (other seeds)
# For each: one person and two people per frame (300 frames each), sweeps of pitch, yaw and
# roll alone (slopes of estimated against true angle and the leak into the other two), and
# frontal heads (the face-direction error of a (0, 0, 0) head).
#
# Seeds. Settings (thresholds, regularisation, leaf filters) are chosen on the validation set
# only; the evaluation set is looked at once, to report. Neither set shares a seed with the
# training recordings of models/train.sh (seeds 101-188).
#   FOREST_EVAL_SET=evaluation (default)  seeds 9001-9004 (synth), 9101-9106 (mesh and headmesh)
#   FOREST_EVAL_SET=validation            seeds 8001-8004 (synth), 8101-8106 (mesh and headmesh)
# Also:
#   BUILD_DIR (default build)   where the tools are
#   STRIDE (default 5)          the estimator's stride
#   FOREST_CONFIG (default models/forest.cfg)  the forest's configuration, e.g. a trial's
#   SUMMARIES (default the recordings' directory)  where the summaries are written
#   HEAD_MESH=FILE.obj          the held-out family's head (default data/generated/mne_head.obj,
#                               which scripts/mne-head.sh writes)
#   MAKEHUMAN_MESH=FILE.obj     the second held-out family's head (default
#                               data/generated/makehuman_head.obj, which scripts/makehuman-head.sh writes)
#   REALLUSION_HEADS=DIR        the Reallusion people's heads, DIR/*_head.obj (default
#                               data/generated/reallusion, which scripts/reallusion-heads.sh writes)
# Writes the recordings and every summary under data/generated/eval/SET/; prints the table.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
set_name=${FOREST_EVAL_SET:-evaluation}
stride=${STRIDE:-5}
config=${FOREST_CONFIG:-models/forest.cfg}
[[ -f $config ]] || { echo "forest-eval: FOREST_CONFIG $config: no such file" >&2; exit 1; }
case $set_name in
  evaluation) base=9000 ;;
  validation) base=8000 ;;
  *) echo "forest-eval: FOREST_EVAL_SET must be evaluation or validation" >&2; exit 2 ;;
esac
out=data/generated/eval/$set_name
sums=${SUMMARIES:-$out}
mkdir -p "$out" "$sums"

# The recipe of a recording names the tool's build and the head meshes it reads, so that a
# changed tool or mesh renders again.
build_of() { md5sum < "$bin/$1" | cut -c1-12; }
source models/recipe.sh

# render TOOL NAME FLAGS...: a recording, rendered again only when its recipe changed.
render() {
    local tool=$1 dir=$out/$2
    shift 2
    local recipe="$tool $(build_of "$tool") $*$(meshes_of "$@")"
    if [[ ! -f $dir/poses.jsonl || "$(cat "$dir.recipe" 2>/dev/null)" != "$recipe" ]]; then
        echo "forest-eval: rendering $dir" >&2
        rm -rf "$dir" "$dir.recipe"
        "$bin/$tool" --out "$dir" "$@" > /dev/null
        echo "$recipe" > "$dir.recipe"
    fi
}

# A sweep for the training family, which has fixed poses only: nine poses, six frames each,
# joined into one recording.
synth_sweep() {  # name, seed, axis index, from, to
    local name=$1 seed=$2 axis=$3 from=$4 to=$5 dir=$out/$1
    local recipe="kestrune-synth $(build_of kestrune-synth) sweep $seed $axis $from $to"
    [[ -f $dir/poses.jsonl && "$(cat "$dir.recipe" 2>/dev/null)" == "$recipe" ]] && return
    echo "forest-eval: rendering $dir" >&2
    rm -rf "$dir" "$dir.recipe" "$dir.parts"
    mkdir -p "$dir" "$dir.parts"
    local n=0
    for step in 0 1 2 3 4 5 6 7 8; do
        local angle angles=(0 0 0)
        angle=$(awk -v a="$from" -v b="$to" -v s="$step" 'BEGIN { print a + (b - a) * s / 8 }')
        angles[$axis]=$angle
        local part=$dir.parts/$step
        "$bin/kestrune-synth" --out "$part" --frames 6 --seed $((seed * 10 + step)) \
            --pose "0,-50,1100,${angles[0]},${angles[1]},${angles[2]}" > /dev/null
        cp "$part/camera.json" "$dir/"
        for f in 0 1 2 3 4 5; do
            mv "$part/frame_00000$f.png" "$dir/$(printf 'frame_%06d.png' $n)"
            sed -n "$((f + 1))p" "$part/poses.jsonl" | jq -c ".frame = $n" >> "$dir/poses.jsonl"
            n=$((n + 1))
        done
    done
    rm -rf "$dir.parts"
    echo "$recipe" > "$dir.recipe"
}

families=(synth mesh headmesh makehuman reallusion)
# family_heads VAR SCRIPT DEFAULT: the head meshes of a family drawn on meshsynth's scenes. VAR
# keeps what it names, or is set to DEFAULT, which SCRIPT writes.
family_heads() {
    local -n heads=$1
    if [[ -z ${heads:-} ]]; then
        "$2"
        heads=$3
    fi
}
family_heads HEAD_MESH scripts/mne-head.sh data/generated/mne_head.obj
family_heads MAKEHUMAN_MESH scripts/makehuman-head.sh data/generated/makehuman_head.obj
family_heads REALLUSION_HEADS scripts/reallusion-heads.sh data/generated/reallusion
for mesh in HEAD_MESH MAKEHUMAN_MESH; do
    [[ -f ${!mesh} ]] || { echo "forest-eval: $mesh ${!mesh}: no such file" >&2; exit 1; }
done
reallusion_flags=()
head_mesh_flags reallusion_flags "$REALLUSION_HEADS" || { echo "forest-eval: REALLUSION_HEADS $REALLUSION_HEADS: no *_head.obj in it" >&2; exit 1; }

# Runs share the recordings, which a run renders again when a tool or a mesh changed: one run at a time.
exec 9> "$out/.lock"
flock 9

s=$base
render kestrune-synth synth-single --frames 300 --seed $((s + 1))
render kestrune-synth synth-pair --frames 300 --seed $((s + 2)) --people 2
render kestrune-synth synth-frontal --frames 30 --seed $((s + 3)) --pose 0,-50,1100,0,0,0
synth_sweep synth-sweep-pitch $((s + 4)) 0 -40 40
synth_sweep synth-sweep-yaw $((s + 4)) 1 -60 60
synth_sweep synth-sweep-roll $((s + 4)) 2 -30 30
for family in mesh headmesh makehuman reallusion; do
    flags=()
    [[ $family == headmesh ]] && flags=(--head-mesh "$HEAD_MESH" --head-morph)
    [[ $family == makehuman ]] && flags=(--head-mesh "$MAKEHUMAN_MESH" --head-morph)
    [[ $family == reallusion ]] && flags=("${reallusion_flags[@]}" --head-morph)
    m=$((base + 100))
    render kestrune-meshsynth $family-single --frames 300 --seed $((m + 1)) "${flags[@]}"
    render kestrune-meshsynth $family-pair --frames 300 --seed $((m + 2)) --people 2 "${flags[@]}"
    render kestrune-meshsynth $family-frontal --frames 30 --seed $((m + 3)) --pose 0,-50,1100,0,0,0 --new-people "${flags[@]}"
    render kestrune-meshsynth $family-sweep-pitch --frames 54 --seed $((m + 4)) --pose 0,-50,1100,0,0,0 \
        --sweep pitch --from -40 --to 40 --new-people "${flags[@]}"
    render kestrune-meshsynth $family-sweep-yaw --frames 54 --seed $((m + 5)) --pose 0,-50,1100,0,0,0 \
        --sweep yaw --from -60 --to 60 --new-people "${flags[@]}"
    render kestrune-meshsynth $family-sweep-roll --frames 54 --seed $((m + 6)) --pose 0,-50,1100,0,0,0 \
        --sweep roll --from -30 --to 30 --new-people "${flags[@]}"
done

for family in "${families[@]}"; do
    for kind in single pair frontal sweep-pitch sweep-yaw sweep-roll; do
        name=$family-$kind
        echo "forest-eval: $name, stride $stride" >&2
        plot=()
        [[ $kind == single || $kind == pair ]] && plot=(--plot "$sums/$name-stride$stride.png")
        "$bin/kestrune-eval" --config "$config" --stride "$stride" "${plot[@]}" "$out/$name" \
            2> /dev/null > "$sums/$name.json"
    done
done

# cell EXPR FILE: one column of the table, EXPR of the summary FILE to two places, "-" when null.
cell() { printf '%18s' "$(jq -r "($1) | if . == null then \"-\" else (. * 100 | round / 100 | tostring) end" "$2")"; }

# The table: one column per family and recording.
columns=()
for family in "${families[@]}"; do columns+=("$family-single" "$family-pair"); done
row() {  # label, jq expression on a summary, recordings...
    local label=$1 expr=$2
    shift 2
    printf '%-34s' "$label"
    for name in "$@"; do cell "$expr" "$sums/$name.json"; done
    printf '\n'
}
echo "forest-eval: $set_name set, stride $stride, $config"
printf '%-34s' ""; for c in "${columns[@]}"; do printf '%18s' "$c"; done; printf '\n'
row "missed rate" .missed_rate "${columns[@]}"
row "false detections per frame" .false_rate "${columns[@]}"
row "all heads found, share of frames" .all_found_rate "${columns[@]}"
row "centre error mm, mean" .centre_error_mm.mean "${columns[@]}"
for stat in mean median p90; do row "direction error deg, $stat" .direction_error_deg.$stat "${columns[@]}"; done
for angle in pitch yaw roll; do row "$angle error deg, mean" .${angle}_error_deg.mean "${columns[@]}"; done
echo
printf '%-34s' ""; for family in "${families[@]}"; do printf '%18s' "$family"; done; printf '\n'
for angle in pitch yaw roll; do
    printf '%-34s' "slope, $angle sweep"
    for family in "${families[@]}"; do cell ".angle_slope.$angle.$angle" "$sums/$family-sweep-$angle.json"; done
    printf '\n'
    printf '%-34s' "  largest leak into another angle"
    for family in "${families[@]}"; do
        cell ".angle_slope.$angle | if . == null then null else to_entries | map(select(.key != \"$angle\") | .value | fabs) | max end" \
            "$sums/$family-sweep-$angle.json"
    done
    printf '\n'
    printf '%-34s' "  found share"
    for family in "${families[@]}"; do cell "1 - .missed_rate" "$sums/$family-sweep-$angle.json"; done
    printf '\n'
done
printf '%-34s' "frontal: direction error deg, mean"
for family in "${families[@]}"; do cell .direction_error_deg.mean "$sums/$family-frontal.json"; done
printf '\n'
printf '%-34s' "frontal: found share"
for family in "${families[@]}"; do cell "1 - .missed_rate" "$sums/$family-frontal.json"; done
printf '\n'
