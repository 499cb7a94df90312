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

# Renders recordings "name seed" of 4000 frames (one person per frame, full pose range, a few
# empty frames and hands) unless they are there, and lists their directories in `dirs`.
render() {
    dirs=()
    for r in "$@"; do
        read -r name seed <<< "$r"
        local dir=$training/$name
        local recipe="--frames 4000 --seed $seed --empty-rate 0.03 --occluders 0.08"
        if [[ ! -f $dir/poses.jsonl || "$(cat "$dir.recipe" 2>/dev/null)" != "$recipe" ]]; then
            echo "forest: rendering $dir" >&2
            rm -rf "$dir" "$dir.recipe"
            # shellcheck disable=SC2086
            "$bin/kestrune-synth" --out "$dir" $recipe > /dev/null
            echo "$recipe" > "$dir.recipe"
        fi
        dirs+=("$dir")
    done
}

# The trees grow from these recordings, each tree from its own 32000 of their 64000 frames.
render "set_a 101" "set_b 102" "set_c 103" "set_d 104" "set_e 105" "set_f 106" "set_g 107" "set_h 108" \
       "set_cc 181" "set_cd 182" "set_ce 183" "set_cf 184" "set_cg 185" "set_ch 186" "set_ci 187" "set_cj 188"

# Thirteen trees of depth 14 and one of depth 13 (29.0 MB; each level deeper doubles a tree's
# file), on 72 x 72 patches. Head patches lie within 135 mm of their head centre, non-head
# patches more than 200 mm (135 + 65) from every head centre.
grow() {
    "$bin/kestrune-train" "${dirs[@]}" --out $training/grown --seed 7 \
        --patch-size 72 --images-per-tree 32000 --head-patches 12 --extreme-weight 1 --background-patches 18 \
        --head-radius 135 --background-margin 65 --max-distance 3000 --min-patches 20 --min-leaf-patches 5 \
        --rectangle-pairs 2000 --thresholds 10 --lambda 5 --angle-weight 1 --angle-spread 1 "$@" > /dev/null
}
start=$(date +%s)
grow --trees 13 --max-depth 14
grow --trees 14 --tree 13 --max-depth 13
echo "forest: grew 14 trees in $(( $(date +%s) - start )) s" >&2

# The leaves' angles are then refitted to whole heads of other recordings (other people): the
# heads found with head threshold 300, as forest.cfg finds them. Heads whose
# error stays above 8 degrees count less (Huber's weights, four reweighted fits).
render "set_i 109" "set_j 110" "set_k 111" "set_l 112" "set_m 113" "set_n 114" "set_o 115" "set_p 116" \
       "set_q 117" "set_r 118" "set_s 119" "set_t 120" "set_u 121" "set_v 122" "set_w 123" "set_x 124" \
       "set_y 125" "set_z 126" "set_aa 127" "set_ab 128" "set_ac 129" "set_ad 130" "set_ae 131" "set_af 132" \
       "set_ag 133" "set_ah 134" "set_ai 135" "set_aj 136" "set_ak 137" "set_al 138" "set_am 139" "set_an 140" \
       "set_ao 141" "set_ap 142" "set_aq 143" "set_ar 144" "set_as 145" "set_at 146" "set_au 147" "set_av 148" \
       "set_aw 149" "set_ax 150" "set_ay 151" "set_az 152" "set_ba 153" "set_bb 154" "set_bc 155" "set_bd 156" \
       "set_be 157" "set_bf 158" "set_bg 159" "set_bh 160" "set_bi 161" "set_bj 162" "set_bk 163" "set_bl 164" \
       "set_bm 165" "set_bn 166" "set_bo 167" "set_bp 168" "set_bq 169" "set_br 170" "set_bs 171" "set_bt 172" \
       "set_bu 173" "set_bv 174" "set_bw 175" "set_bx 176" "set_by 177" "set_bz 178" "set_ca 179" "set_cb 180"
start=$(date +%s)
"$bin/kestrune-refine" --forest $training/grown --trees 14 --stride 5 --max-variance 2500 --max-distance 3000 \
    --head-threshold 300 --refine-ratio 8 --regularization 0.005 --iterations 300 --robust-scale 8 \
    --reweight-rounds 4 --out models/tree "${dirs[@]}" 2> /dev/null
echo "forest: refined the leaves in $(( $(date +%s) - start )) s" >&2
