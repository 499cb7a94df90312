#!/usr/bin/env bash
# data/generated/reallusion/*_head.obj: the heads of the eight standing people of the Reallusion
# library in Debian's sweethome3d-furniture (three men, three women, a boy and a girl, with hair;
# CC BY 3.0, (C) Reallusion), a head family for kestrune-meshsynth --head-mesh FILE
# (given once per head) --head-morph.
# Installs sweethome3d-furniture and python3-numpy when they are missing; Debian's own python3
# runs the export, whichever python3 comes first.
set -euo pipefail
cd "$(dirname "$0")/.."
out=data/generated/reallusion
[[ -f $out/done ]] && exit 0
scripts/install-deps.sh sweethome3d-furniture python3-numpy
rm -rf "$out.part"
/usr/bin/python3 tools/meshsynth/export_reallusion_heads.py "$out.part" > /dev/null
echo "Reallusion people, CC BY 3.0 (C) Reallusion, from Debian's sweethome3d-furniture" > "$out.part/done"
rm -rf "$out"
mv "$out.part" "$out"
