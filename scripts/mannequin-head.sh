#!/usr/bin/env bash
# data/generated/mannequin_head.obj: the head of the mannequin in Debian's assimp-testmodels
# (BLEND/HUMAN.blend), a head shape for kestrune-meshsynth --head-mesh FILE --head-morph.
# Installs assimp-testmodels, assimp-utils (which converts the .blend file) and python3-numpy
# when they are missing; Debian's own python3 runs the export, whichever python3 comes first.
set -euo pipefail
cd "$(dirname "$0")/.."
out=data/generated/mannequin_head.obj
[[ -f $out ]] && exit 0
scripts/install-deps.sh assimp-testmodels assimp-utils python3-numpy
mkdir -p "$(dirname "$out")"
/usr/bin/python3 tools/meshsynth/export_mannequin_head.py "$out.part"
mv "$out.part" "$out"
