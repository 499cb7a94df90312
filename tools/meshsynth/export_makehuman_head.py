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
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

from head_export import exporter_setup, write_figure_head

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
    args, np = exporter_setup(__doc__, "export_makehuman_head.py", "out", "OBJ file to write", DEFAULT_MODEL,
                              "the Collada archive")
    try:
        with zipfile.ZipFile(args.model) as archive:
            root = ElementTree.fromstring(archive.read("human.dae"))
    except (OSError, KeyError, zipfile.BadZipFile, ElementTree.ParseError) as error:
        sys.exit("export_makehuman_head.py: %s: %s" % (args.model, error))
    body, body_faces = read_polygons(root, "human-baseMesh", np)
    eyes, eye_faces = read_polygons(root, "human-highpolyeyesMesh", np)
    rr = np.concatenate([body, eyes])
    faces = body_faces + [f + len(body) for f in eye_faces]

    try:
        vertices, triangles, scale = write_figure_head(
            args.out, body, rr, faces, args.height, 6.0, "MakeHuman base mesh head (assimp-testmodels) in kestrune-meshsynth's head frame (mm)")
    except ValueError as error:
        sys.exit("export_makehuman_head.py: %s" % error)
    print("wrote %d vertices, %d triangles to %s (scale %.3f)" % (vertices, triangles, args.out, scale))


if __name__ == "__main__":
    main()
