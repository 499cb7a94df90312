#!/usr/bin/env bash
# data/generated/mne_head.obj: MNE's MRI-derived average head, the mesh of the held-out head
# family (kestrune-meshsynth --head-mesh FILE --head-morph). Installs Debian's python3-mne when
# it is missing, and Debian's own python3 runs the export, whichever python3 comes first.
set -euo pipefail
cd "$(dirname "$0")/.."
out=data/generated/mne_head.obj
[[ -f $out ]] && exit 0
scripts/install-deps.sh python3-mne
mkdir -p "$(dirname "$out")"
/usr/bin/python3 tools/meshsynth/export_mne_head.py "$out.part"
mv "$out.part" "$out"
