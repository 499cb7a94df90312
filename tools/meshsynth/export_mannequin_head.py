#!/usr/bin/env python3
"""Exports the head of the mannequin in Debian's assimp-testmodels (BLEND/HUMAN.blend, a smooth
human figure with a plain face: brow, nose, lips and chin, no ears or eyes) as a Wavefront OBJ
head for kestrune-meshsynth --head-mesh.

The OBJ is in the head frame kestrune-meshsynth uses: millimetres, x to the right of the image,
y down, z away from the camera the face looks at, and the origin at the head centre: the body's
mid-plane in x (the mesh is symmetric), halfway between the top of the skull and the chin in y,
halfway between the glabella and the back of the skull in z. The neck below the chin is cut off
(kestrune-meshsynth puts its own upright neck there) and the head is scaled to --height mm from
the top of the skull to the chin.

Usage: export_mannequin_head.py OUT.obj [--model HUMAN.blend] [--height MM]
(assimp-utils converts the .blend file to OBJ first.)
"""
import os
import subprocess
import sys
import tempfile

from head_export import exporter_setup, read_obj_groups, write_figure_head

DEFAULT_MODEL = "/usr/share/assimp/models/BLEND/HUMAN.blend"
# The figure's height, only to put the landmark searches' steps in millimetres before the
# head's own scale is known.
FIGURE_HEIGHT_MM = 1750.0


def convert(model, directory):
    """The model as an OBJ in `directory`, written by assimp-utils."""
    out = os.path.join(directory, "model.obj")
    try:
        subprocess.run(["assimp", "export", model, out], check=True, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    except FileNotFoundError:
        sys.exit("export_mannequin_head.py: assimp is not installed (apt-get install assimp-utils)")
    except subprocess.CalledProcessError as error:
        said = error.stdout.strip().splitlines()
        sys.exit("export_mannequin_head.py: assimp could not convert %s: %s" % (model, said[-1] if said else error))
    return out


def main():
    args, np = exporter_setup(__doc__, "export_mannequin_head.py", "out", "OBJ file to write", DEFAULT_MODEL,
                              "the Blender file")
    if not os.path.isfile(args.model):
        sys.exit("export_mannequin_head.py: %s: no such file" % args.model)
    with tempfile.TemporaryDirectory() as directory:
        with open(convert(args.model, directory)) as obj:
            rr, groups = read_obj_groups(obj.read(), np)
    faces = [face for group in groups.values() for face in group]
    if len(rr) == 0 or not faces:
        sys.exit("export_mannequin_head.py: %s holds no mesh" % args.model)

    # The figure stands along z and faces -y, so x is its left. In provisional millimetres: x its
    # left, y up and z its forward, as in the MakeHuman exporter (a proper rotation).
    provisional = FIGURE_HEIGHT_MM / (rr[:, 2].max() - rr[:, 2].min())
    body = np.stack([rr[:, 0], rr[:, 2], -rr[:, 1]], axis=1) * provisional

    # The mannequin's mesh is coarser than MakeHuman's: its midline points lie further apart.
    try:
        vertices, triangles, scale = write_figure_head(
            args.out, body, body, faces, args.height, 10.0, "mannequin head (assimp-testmodels HUMAN.blend) in kestrune-meshsynth's head frame (mm)")
    except ValueError as error:
        sys.exit("export_mannequin_head.py: %s" % error)
    print("wrote %d vertices, %d triangles to %s (scale %.3f)" % (vertices, triangles, args.out, scale * provisional))


if __name__ == "__main__":
    main()
