# Sourced by models/train.sh and models/evaluate.sh.
# meshes_of FLAGS...: the checksums of the head meshes that FLAGS give kestrune-meshsynth
# (--head-mesh FILE), for a recording's recipe, so that a changed mesh renders it again.
meshes_of() {
    local previous="" arg
    for arg in "$@"; do
        [[ $previous == --head-mesh ]] && printf ' %s' "$(md5sum < "$arg" | cut -c1-12)"
        previous=$arg
    done
}

# head_mesh_flags VAR DIR: sets the array VAR to --head-mesh FILE for every DIR/*_head.obj, in
# name order; fails when DIR holds none.
head_mesh_flags() {
    local -n mesh_flags=$1
    local head
    mesh_flags=()
    for head in "$2"/*_head.obj; do
        [[ -f $head ]] && mesh_flags+=(--head-mesh "$head")
    done
    (( ${#mesh_flags[@]} ))
}
