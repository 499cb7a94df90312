#!/usr/bin/env python3
"""Exports the head of the MakeHuman base mesh in Debian's assimp-testmodels (Collada/human.zae,
an artist's average adult with modelled face, ears and eyes) as a Wavefront OBJ head for
kestrune-meshsynth --head-mesh.

The OBJ is in the head frame kestrune-meshsynth uses: millimetres, x to the right of the image,
y down, z away from the camera the face looks at, and the origin at the head centre: the body's
mid-plane in x (the mesh is symmetric), halfway between the top of the skull and the chin in y,
halfway between the glabella and the back of the skull in z. The neck below the chin is cut off
(kestrune-meshsynth puts its own upright neck there), the eyeballs close the eye sockets, and the
head is scaled to --height mm from the top of the skull to the chin.

Usage: export_makehuman_head.py OUT.obj [--model human.zae] [--height MM]
"""
import argparse
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

from head_export import chin_height, write_head_obj

COLLADA = "{http://www.collada.org/2005/11/COLLADASchema}"
DEFAULT_MODEL = "/usr/share/assimp/models/Collada/human.zae"


def read_polygons(root, geometry_id, np):
    """Positions (mm; x the body's left, y up, z the face's forward) and faces of one geometry."""
    geometry = next((g for g in root.iter(COLLADA + "geometry") if g.get("id") == geometry_id), None)
    if geometry is None:
        sys.exit("export_makehuman_head.py: the model has no geometry %s" % geometry_id)
    mesh = geometry.find(COLLADA + "mesh")
    positions = np.array(mesh.find(COLLADA + "source/" + COLLADA + "float_array").text.split(), float)
    polygons = mesh.find(COLLADA + "polylist")
    counts = np.array(polygons.find(COLLADA + "vcount").text.split(), int)
    inputs = len(polygons.findall(COLLADA + "input"))
    corners = np.array(polygons.find(COLLADA + "p").text.split(), int).reshape(-1, inputs)[:, 0]
    faces, start = [], 0
    for count in counts:
        faces.append(corners[start:start + count])
        start += count
    return positions.reshape(-1, 3) * 1000.0, faces


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", help="OBJ file to write")
    parser.add_argument("--model", default=DEFAULT_MODEL, help="the Collada archive (default %(default)s)")
    parser.add_argument("--height", type=float, default=230.0, help="top of the skull to the chin, mm")
    args = parser.parse_args()
    try:
        import numpy as np
    except ImportError:
        sys.exit("export_makehuman_head.py: python3-numpy is not installed (apt-get install python3-numpy)")
    try:
        with zipfile.ZipFile(args.model) as archive:
            root = ElementTree.fromstring(archive.read("human.dae"))
    except (OSError, KeyError, zipfile.BadZipFile, ElementTree.ParseError) as error:
        sys.exit("export_makehuman_head.py: %s: %s" % (args.model, error))
    body, body_faces = read_polygons(root, "human-baseMesh", np)
    eyes, eye_faces = read_polygons(root, "human-highpolyeyesMesh", np)
    rr = np.concatenate([body, eyes])
    faces = body_faces + [f + len(body) for f in eye_faces]

    # The midline profile of the face: the chin is the lowest height under the nose tip where the
    # face still stands within 40 mm of the tip's depth, before the profile falls back to the neck.
    top = body[:, 1].max()
    midline = body[np.abs(body[:, 0]) < 6.0]
    face = midline[(midline[:, 1] < top - 60.0) & (midline[:, 1] > top - 300.0)]
    tip = face[np.argmax(face[:, 2])]
    chin = chin_height(midline[:, 1], midline[:, 2], tip[1], top - 300.0, 6.0, tip[2] - 40.0)
    if chin is None:
        sys.exit("export_makehuman_head.py: no chin found on the head")
    # The glabella: the most forward point of the midline from 20 to 60 mm above the nose tip.
    brow = midline[(midline[:, 1] > tip[1] + 20.0) & (midline[:, 1] < tip[1] + 60.0)]
    glabella = brow[:, 2].max()
    back = body[body[:, 1] > tip[1], 2].min()
    centre = np.array([0.0, (top + chin) / 2, (glabella + back) / 2])
    scale = args.height / (top - chin)

    # Head frame: x = the body's left (it shows on the image's right), y = -up, z = -forward; a
    # proper rotation.
    head = np.stack([rr[:, 0] - centre[0], -(rr[:, 1] - centre[1]), -(rr[:, 2] - centre[2])], axis=1) * scale
    neck_cut = (top - chin) / 2 * scale + 5.0
    vertices, triangles = write_head_obj(
        args.out, head, faces, neck_cut, "MakeHuman base mesh head (assimp-testmodels) in kestrune-meshsynth's head frame (mm)")
    print("wrote %d vertices, %d triangles to %s (scale %.3f)" % (vertices, triangles, args.out, scale))


if __name__ == "__main__":
    main()
