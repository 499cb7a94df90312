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
