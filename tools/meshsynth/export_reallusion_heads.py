#!/usr/bin/env python3
"""Exports the heads of the eight standing people of the Reallusion library in Debian's
sweethome3d-furniture (Reallusion.sh3f: three men, three women, a boy and a girl, each with a
modelled face and eyes and hair of its own; Creative Commons Attribution 3.0, (C) Reallusion) as
Wavefront OBJ heads for kestrune-meshsynth --head-mesh, one file per person: DIR/NAME_head.obj.

Each OBJ is in the head frame kestrune-meshsynth uses: millimetres, x to the right of the image,
y down, z away from the camera the face looks at, and the origin at the head centre: the skin's
mid-plane in x, halfway between the top of the skull (the skin's top, under the hair) and the
chin in y, halfway between the glabella and the back of the skull in z. The skin, eyes and hair
are kept (long hair as it falls), the body and the neck below the chin are not (kestrune-meshsynth
puts its own neck there), and each head is scaled to --height mm from the top of the skull to the
chin.

Usage: export_reallusion_heads.py DIR [--model Reallusion.sh3f] [--height MM]
"""
import os
import sys
import zipfile

from head_export import exporter_setup, facial_tilt, read_obj_groups, write_figure_head

DEFAULT_MODEL = "/usr/share/sweethome3d/furniture/Reallusion.sh3f"
# The people stand with their heads a little bowed or raised, each its own way: each head is
# turned about its side axis until its face leans as far forward as that of MakeHuman's head
# (head_export.facial_tilt of export_makehuman_head.py's figure).
LEVEL_TILT = 12.6
# The standing people: the group of each that holds the skin of the head and neck, and roughly
# where the face looks (degrees about the vertical, from +z towards +x), refined by the skull's
# symmetry.
PEOPLE = {
    "male01": ("2", 0),
    "male02": ("2", -40),
    "male03": ("3", 0),
    "female01": ("5", 90),
    "female02": ("2", 0),
    "female03": ("2", 0),
    "boyStanding": ("RL_Face.002", 0),
    "girlStanding": ("RL_Face.001", 0),
}


def surface_samples(positions, faces, count, np):
    """`count` points spread evenly over the area of the faces (fans of triangles), always the
    same ones: a dense surface for the landmark searches where the mesh has few vertices."""
    triangles = np.array([(f[0], f[i], f[i + 1]) for f in faces for i in range(1, len(f) - 1)])
    a, b, c = (positions[triangles[:, k]] for k in range(3))
    area = np.linalg.norm(np.cross(b - a, c - a), axis=1)
    generator = np.random.default_rng(0)
    chosen = generator.choice(len(triangles), size=count, p=area / area.sum())
    u, v = generator.random(count), generator.random(count)
    flip = u + v > 1
    u[flip], v[flip] = 1 - u[flip], 1 - v[flip]
    return a[chosen] + u[:, None] * (b - a)[chosen] + v[:, None] * (c - a)[chosen]


def facing(skin, rough, np):
    """(forward, left, up, centre) of a head whose skin points `skin` (mm) stand roughly along y
    and whose face looks roughly `rough` degrees from +z towards +x: the head's mid-plane is the
    plane through the skull's centroid (the skull: the top 150 mm) about which the skull is most
    nearly mirror-symmetric, its normal `left` turned within 25 degrees of the rough direction
    about the vertical, then within 15 degrees up or down (the head's roll)."""
    top = skin[:, 1].max()
    skull = skin[skin[:, 1] > top - 150.0]
    skull = skull[::max(1, len(skull) // 1500)]
    centre = skull.mean(0)
    vertical = np.array([0.0, 1.0, 0.0])

    def side(yaw, roll):
        return np.array([np.cos(yaw) * np.cos(roll), np.sin(roll), -np.sin(yaw) * np.cos(roll)])

    def asymmetry(normal):
        mirrored = skull - 2.0 * ((skull - centre) @ normal)[:, None] * normal
        return np.sqrt(((mirrored[:, None, :] - skull[None, :, :]) ** 2).sum(2)).min(1).mean()

    yaws = np.radians(rough + np.arange(-25.0, 25.01, 0.5))
    yaw = yaws[np.argmin([asymmetry(side(a, 0.0)) for a in yaws])]
    rolls = np.radians(np.arange(-15.0, 15.01, 0.5))
    roll = rolls[np.argmin([asymmetry(side(yaw, r)) for r in rolls])]
    left = side(yaw, roll)
    forward = np.cross(left, vertical)
    forward /= np.linalg.norm(forward)
    return forward, left, np.cross(forward, left), centre


def level(skin, centre, left, up, forward, np):
    """(forward, up) turned about `left` so that the face leans as far forward as LEVEL_TILT."""
    for _ in range(3):
        moved = skin - centre
        tilt = facial_tilt(np.stack([moved @ left, moved @ up, moved @ forward], axis=1), 10.0)
        # A positive turn leans the frame's up back, away from the face, which leaves the head
        # bowed in the frame: the tilt grows.
        turn = np.radians(LEVEL_TILT - tilt)
        up, forward = (up * np.cos(turn) - forward * np.sin(turn), forward * np.cos(turn) + up * np.sin(turn))
    return forward, up


def main():
    args, np = exporter_setup(__doc__, "export_reallusion_heads.py", "dir", "directory to write the OBJ files into",
                              DEFAULT_MODEL, "the furniture library")
    try:
        archive = zipfile.ZipFile(args.model)
        texts = {name: archive.read("reallusion/%s/%s.obj" % (name, name)).decode("latin-1") for name in PEOPLE}
    except (OSError, KeyError, zipfile.BadZipFile) as error:
        sys.exit("export_reallusion_heads.py: %s: %s" % (args.model, error))
    os.makedirs(args.dir, exist_ok=True)
    for name, (skin_group, rough) in PEOPLE.items():
        try:
            positions, groups = read_obj_groups(texts[name], np)
            if skin_group not in groups:
                sys.exit("export_reallusion_heads.py: %s has no group %s" % (name, skin_group))
            mm = positions * 10.0
            skin = surface_samples(mm, groups[skin_group], 200000, np)
        except (ValueError, IndexError) as error:
            sys.exit("export_reallusion_heads.py: %s: not a mesh this exporter reads: %s" % (name, error))
        forward, left, up, centre = facing(skin, rough, np)
        forward, up = level(skin, centre, left, up, forward, np)
        # The groups of the head: the skin and what lies mostly above the skin's lowest point.
        kept = [g for g, faces in groups.items()
                if g == skin_group or np.median(mm[np.unique(np.concatenate(faces)), 1]) > skin[:, 1].min()]
        faces = [f for g in kept for f in groups[g]]

        # In millimetres: x the person's left, y up, z forward, about the skull's centroid.
        def to_figure(points):
            moved = points - centre
            return np.stack([moved @ left, moved @ up, moved @ forward], axis=1)

        out = os.path.join(args.dir, "%s_head.obj" % name)
        try:
            vertices, triangles, scale = write_figure_head(
                out + ".part", to_figure(skin), to_figure(mm), faces, args.height, 10.0,
                "head of Reallusion's %s (sweethome3d-furniture, CC BY 3.0) in kestrune-meshsynth's head frame (mm)" % name)
        except ValueError as error:
            sys.exit("export_reallusion_heads.py: %s: %s" % (name, error))
        os.replace(out + ".part", out)
        print("%s: %d vertices, %d triangles (scale %.3f), %d of %d groups" % (out, vertices, triangles, scale, len(kept), len(groups)))


if __name__ == "__main__":
    main()
