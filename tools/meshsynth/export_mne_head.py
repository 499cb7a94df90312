#!/usr/bin/env python3
"""Exports MNE's MRI-derived average head surface (fsaverage's scalp, Debian's python3-mne) as a
Wavefront OBJ head for kestrune-meshsynth --head-mesh.

The OBJ is in the head frame kestrune-meshsynth uses: millimetres, x to the right of the image,
y down, z away from the camera the face looks at, and the origin at the head centre: the
midpoint between the ear points (MNE's LPA and RPA fiducials) in x, halfway between the top of
the skull and the chin in y, halfway between the glabella and the back of the skull in z. The
neck below the chin is cut off (kestrune-meshsynth puts its own upright neck there), and the
head is scaled to --height mm from the top of the skull to the chin.

Usage: export_mne_head.py OUT.obj [--height MM]
"""
import argparse
import os
import sys

from head_export import chin_height, write_head_obj


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", help="OBJ file to write")
    parser.add_argument("--height", type=float, default=230.0, help="top of the skull to the chin, mm")
    args = parser.parse_args()
    try:
        import mne
        import numpy as np
    except ImportError:
        sys.exit("export_mne_head.py: python3-mne is not installed (apt-get install python3-mne)")
    data = os.path.join(os.path.dirname(mne.__file__), "data", "fsaverage")
    surface = mne.read_bem_surfaces(os.path.join(data, "fsaverage-head.fif"), verbose=False)[0]
    fiducials, _ = mne.io.read_fiducials(os.path.join(data, "fsaverage-fiducials.fif"))
    points = {f["ident"]: np.asarray(f["r"]) * 1000.0 for f in fiducials}
    lpa, nasion, rpa = points[1], points[2], points[3]
    rr = np.asarray(surface["rr"]) * 1000.0  # RAS: x right of the subject, y anterior, z superior
    tris = np.asarray(surface["tris"])

    # The midline profile below the nasion: the chin is the lowest height where the face still
    # stands within 50 mm of the nasion's depth, before the profile falls back to the neck.
    midline = rr[np.abs(rr[:, 0] - nasion[0]) < 12.0]
    chin = chin_height(midline[:, 2], midline[:, 1], nasion[2], rr[:, 2].min(), 4.0, nasion[1] - 50.0)
    if chin is None:
        sys.exit("export_mne_head.py: no chin found on the head surface")
    top = rr[:, 2].max()
    brow = midline[(midline[:, 2] >= nasion[2]) & (midline[:, 2] <= nasion[2] + 25.0)]
    glabella = brow[:, 1].max()
    skull = rr[rr[:, 2] > (lpa[2] + rpa[2]) / 2]
    back = skull[:, 1].min()
    centre = np.array([(lpa[0] + rpa[0]) / 2, (glabella + back) / 2, (top + chin) / 2])
    scale = args.height / (top - chin)

    # Head frame: x = -right (the subject's right shows on the image's left), y = -superior,
    # z = -anterior; a proper rotation.
    head = np.stack([-(rr[:, 0] - centre[0]), -(rr[:, 2] - centre[2]), -(rr[:, 1] - centre[1])], axis=1) * scale
    neck_cut = (top - chin) / 2 * scale + 5.0
    vertices, triangles = write_head_obj(args.out, head, tris, neck_cut,
                                         "MNE fsaverage head surface in kestrune-meshsynth's head frame (mm)")
    print("wrote %d vertices, %d triangles to %s (scale %.3f)" % (vertices, triangles, args.out, scale))


if __name__ == "__main__":
    main()
