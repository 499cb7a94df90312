#!/usr/bin/env bash
# data/generated/makehuman_head.obj: the head of the MakeHuman base mesh in Debian's
# assimp-testmodels, the mesh of the second held-out head family (kestrune-meshsynth --head-mesh
# FILE --head-morph).
# Installs assimp-testmodels and python3-numpy when they are missing; Debian's own python3 runs
# the export, whichever python3 comes first.
set -euo pipefail
cd "$(dirname "$0")/.."
out=data/generated/makehuman_head.obj
[[ -f $out ]] && exit 0
scripts/install-deps.sh assimp-testmodels python3-numpy
mkdir -p "$(dirname "$out")"
/usr/bin/python3 tools/meshsynth/export_makehuman_head.py "$out.part"
mv "$out.part" "$out"
