#!/usr/bin/env bash
# make forest: renders the training recordings, grows the trees (kept in models/training/grown*)
# and refits their leaves' angles into the bundled forest (models/tree000.data ... tree013.data).
# Deterministic: the seeds below are the recipe.
# The evaluation recordings (models/evaluate.sh) use other seeds, so they share no person.
#   BUILD_DIR (default build)   where the tools are
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
training=models/training
source models/recipe.sh

# render_with TOOL JOBS FLAGS "name seed"...: renders recordings of 4000 frames with TOOL and
# FLAGS unless they are there, JOBS at once, and lists their directories in `dirs`. A recipe
# names the tool unless it is kestrune-synth, and the head meshes' checksums; the frames do not
# depend on JOBS.
render_with() {
    local tool=$1 jobs=$2 flags=$3
    shift 3
    dirs=()
    local pids=() pid
    for r in "$@"; do
        read -r name seed <<< "$r"
        local dir=$training/$name
        local args="--frames 4000 --seed $seed${flags:+ $flags}"
        local recipe=$args
        [[ $tool == kestrune-synth ]] || recipe="$tool $args$(meshes_of $args)"
        dirs+=("$dir")
        [[ -f $dir/poses.jsonl && "$(cat "$dir.recipe" 2>/dev/null)" == "$recipe" ]] && continue
        while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
        echo "forest: rendering $dir" >&2
        rm -rf "$dir" "$dir.recipe"
        # shellcheck disable=SC2086
        { "$bin/$tool" --out "$dir" $args > /dev/null && echo "$recipe" > "$dir.recipe"; } &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || { echo "forest: a recording failed to render" >&2; exit 1; }; done
}

# `kestrune-synth` recordings "name seed": one person per frame, full pose range, a few empty
# frames and hands, and the flags in `shapes`; four at once (each keeps about four cores busy).
render() { render_with kestrune-synth 4 "--empty-rate 0.03 --occluders 0.08${shapes:+ $shapes}" "$@"; }

# render_mesh PREFIX FLAGS SEED...: `kestrune-meshsynth` recordings PREFIX_SEED with FLAGS; two at
# once (each keeps about eight cores busy).
render_mesh() {
    local prefix=$1 flags=$2 seed named=()
    shift 2
    for seed in "$@"; do named+=("${prefix}_$seed $seed"); done
    render_with kestrune-meshsynth 2 "$flags" "${named[@]}"
}

# The refit's meshsynth people take their own heads, a mannequin's plain head or one of eight
# Reallusion people's, with their hair, each person a morph of it. The scripts install what they
# need and run first, so that a missing package stops the run before hours of work. MNE's and
# MakeHuman's heads stay held out (models/evaluate.sh).
scripts/mannequin-head.sh
scripts/reallusion-heads.sh
mannequin_heads="--head-mesh data/generated/mannequin_head.obj --head-morph"
reallusion_meshes=()
head_mesh_flags reallusion_meshes data/generated/reallusion ||
    { echo "forest: data/generated/reallusion holds no *_head.obj" >&2; exit 1; }
reallusion_heads="${reallusion_meshes[*]} --head-morph"

# The trees grow from these recordings, each tree from its own 32000 of their 128000 frames: the
# template's people and as many of `kestrune-meshsynth`'s, so that the trees learn the heads of two
# renderers written apart. The template's bodies are placed apart from the heads, so that the trees
# do not learn where the template puts them, and its heads turn about a joint over the body, on
# necks that take a share of the pitch.
shapes="--body-variety --head-pivot --neck-pitch"
render "set_a 101" "set_b 102" "set_c 103" "set_d 104" "set_e 105" "set_f 106" "set_g 107" "set_h 108" \
       "set_cc 181" "set_cd 182" "set_ce 183" "set_cf 184" "set_cg 185" "set_ch 186" "set_ci 187" "set_cj 188"
template_growing=("${dirs[@]}")
render_mesh mesh "" 101 102 103 104 105 106 107 108 181 182 183 184 185 186 187 188
dirs=("${template_growing[@]}" "${dirs[@]}")

# Thirteen trees of depth 14 and one of depth 13 (28.9 MB; each level deeper doubles a tree's
# file), on 72 x 72 patches. Head patches lie within 135 mm of their head centre, non-head
# patches more than 200 mm (135 + 65) from every head centre. A leaf of at least 95 % head
# patches is written as a head leaf, so that it votes.
grow() {
    "$bin/kestrune-train" "${dirs[@]}" --out $training/grown --seed 7 \
        --patch-size 72 --images-per-tree 32000 --head-patches 12 --extreme-weight 1 --background-patches 18 \
        --head-radius 135 --background-margin 65 --max-distance 3000 --min-patches 20 --min-leaf-patches 5 \
        --rectangle-pairs 2000 --thresholds 10 --lambda 5 --angle-weight 1 --angle-spread 1 --head-leaf-share 0.95 "$@" > /dev/null
}
start=$(date +%s)
grow --trees 13 --max-depth 14
grow --trees 14 --tree 13 --max-depth 13
echo "forest: grew 14 trees in $(( $(date +%s) - start )) s" >&2

# The leaves' angles are then refitted to whole heads of other recordings (other people): the
# heads found with head threshold 300 (forest.cfg then votes with 400), with the leaves that
# forest.cfg lets vote (max variance 3500).
# Heads whose error stays above 8 degrees count less (Huber's weights, four reweighted fits).
# The heads are the template's own, which count twice, as many again widened, with bodies placed
# apart and leaning, some of those people once more with their heads on a joint, as the trees
# grew, and `kestrune-meshsynth`'s people, who count twice too.
shapes=""
render "set_i 109" "set_j 110" "set_k 111" "set_l 112" "set_m 113" "set_n 114" "set_o 115" "set_p 116" \
       "set_q 117" "set_r 118" "set_s 119" "set_t 120" "set_u 121" "set_v 122" "set_w 123" "set_x 124" \
       "set_y 125" "set_z 126" "set_aa 127" "set_ab 128" "set_ac 129" "set_ad 130" "set_ae 131" "set_af 132" \
       "set_ag 133" "set_ah 134" "set_ai 135" "set_aj 136" "set_ak 137" "set_al 138" "set_am 139" "set_an 140" \
       "set_ao 141" "set_ap 142" "set_aq 143" "set_ar 144"
template=("${dirs[@]}")
shapes="--body-variety --body-lean --face-variety"
render "var_109 109" "var_110 110" "var_111 111" "var_112 112" "var_113 113" "var_114 114" "var_115 115" \
       "var_116 116" "var_117 117" "var_118 118" "var_119 119" "var_120 120" "var_121 121" "var_122 122" \
       "var_123 123" "var_124 124" "var_125 125" "var_126 126" "var_127 127" "var_128 128" "var_129 129" \
       "var_130 130" "var_131 131" "var_132 132" "var_133 133" "var_134 134" "var_135 135" "var_136 136" \
       "var_137 137" "var_138 138" "var_139 139" "var_140 140" "var_141 141" "var_142 142" "var_143 143" \
       "var_144 144" "var_145 145" "var_146 146" "var_147 147" "var_148 148"
varied=("${dirs[@]}")
shapes="--body-variety --body-lean --face-variety --head-pivot --neck-pitch"
render "pivot_109 109" "pivot_110 110" "pivot_111 111" "pivot_112 112" "pivot_113 113" "pivot_114 114" \
       "pivot_115 115" "pivot_116 116" "pivot_117 117" "pivot_118 118" "pivot_119 119" "pivot_120 120"
pivoting=("${dirs[@]}")
render_mesh mesh "" $(seq 109 132)
mesh=("${dirs[@]}")
render_mesh mannequin "$mannequin_heads" $(seq 145 156)
mannequin=("${dirs[@]}")
render_mesh reallusion "$reallusion_heads" $(seq 157 168)
reallusion=("${dirs[@]}")
start=$(date +%s)
"$bin/kestrune-refine" --forest $training/grown --trees 14 --stride 5 --max-variance 3500 --max-distance 3000 \
    --head-threshold 300 --refine-ratio 8 --regularization 0.005 --iterations 300 --robust-scale 8 \
    --reweight-rounds 4 --out models/tree "${template[@]}" "${template[@]}" "${varied[@]}" "${pivoting[@]}" \
    "${mesh[@]}" "${mesh[@]}" "${mannequin[@]}" "${mannequin[@]}" "${reallusion[@]}" "${reallusion[@]}" 2> /dev/null
echo "forest: refined the leaves in $(( $(date +%s) - start )) s" >&2
