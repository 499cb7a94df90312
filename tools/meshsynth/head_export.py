"""What the head exporters share: their command line, reading an OBJ, the chin on a midline profile,
a standing figure's head frame, and the OBJ in kestrune-meshsynth's head frame for --head-mesh."""
import argparse
import sys


def exporter_setup(doc, tool, target, target_help, default_model, model_help):
    """The command line of an exporter (the positional `target`, --model and --height) and numpy,
    which it needs: returns (args, numpy) or exits with a message."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument(target, help=target_help)
    parser.add_argument("--model", default=default_model, help="%s (default %%(default)s)" % model_help)
    parser.add_argument("--height", type=float, default=230.0, help="top of the skull to the chin, mm")
    args = parser.parse_args()
    try:
        import numpy
    except ImportError:
        sys.exit("%s: python3-numpy is not installed (apt-get install python3-numpy)" % tool)
    return args, numpy


def read_obj_groups(text, np):
    """The positions of a Wavefront OBJ (the text of the file; an N x 3 array in its own units) and
    its faces by group: {group: [vertex index arrays]}, faces before any group under None."""
    positions, groups, group = [], {}, None
    for line in text.splitlines():
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "v":
            positions.append([float(value) for value in fields[1:4]])
        elif fields[0] in ("g", "o"):
            group = " ".join(fields[1:])
        elif fields[0] == "f":
            corners = [int(corner.split("/")[0]) for corner in fields[1:]]
            face = np.array([c - 1 if c > 0 else len(positions) + c for c in corners])
            groups.setdefault(group, []).append(face)
    return np.array(positions), groups


def chin_height(heights, forwards, start, stop, band, front):
    """The lowest height, from `start` down towards `stop` in 4 mm steps, at which the midline
    points within `band` of it still reach `front` (how far forward), before the profile first
    falls behind it; None when none does. Heights and forwards are arrays, one entry a point."""
    import numpy as np

    chin = None
    for height in np.arange(start, stop, -4.0):
        near = forwards[np.abs(heights - height) < band]
        if len(near) == 0:
            continue
        if near.max() < front:
            break
        chin = height
    return chin


def midline(body):
    """The points of a standing figure (x to its left) within 6 mm of its mid-plane x = 0."""
    import numpy as np

    return body[np.abs(body[:, 0]) < 6.0]


def face_landmarks(body, band):
    """Landmarks of a standing figure whose vertices `body` (N x 3, mm) have x to the figure's
    left, y up and z its forward: (top, chin, tip, glabella, back), the heights of the top and the
    chin, the nose tip and the glabella as (y, z) points and the back of the skull's z. The chin is
    the lowest height under the nose tip where the midline (within 6 mm of x = 0) still stands
    within 40 mm of the tip's depth, its points searched in bands of `band` mm, before the profile
    falls back to the neck; the glabella is the midline's most forward point from 20 to 60 mm above
    the tip. Raises ValueError when one is missing."""
    import numpy as np

    top = body[:, 1].max()
    profile = midline(body)
    face = profile[(profile[:, 1] < top - 60.0) & (profile[:, 1] > top - 300.0)]
    if len(face) == 0:
        raise ValueError("no face found on the figure")
    tip = face[np.argmax(face[:, 2])]
    chin = chin_height(profile[:, 1], profile[:, 2], tip[1], top - 300.0, band, tip[2] - 40.0)
    if chin is None:
        raise ValueError("no chin found on the head")
    brow = profile[(profile[:, 1] > tip[1] + 20.0) & (profile[:, 1] < tip[1] + 60.0)]
    glabella = brow[np.argmax(brow[:, 2])]
    back = body[body[:, 1] > tip[1], 2].min()
    return top, chin, tip[1:], glabella[1:], back


def facial_tilt(body, band):
    """How far the face of `body` (as `face_landmarks` takes it) leans forward, in degrees: the
    angle from the vertical of the line from the front of the chin up to the glabella (positive
    when the glabella stands ahead of the chin, as in a bowed head)."""
    import numpy as np

    top, chin, tip, glabella, back = face_landmarks(body, band)
    profile = midline(body)
    chin_front = profile[np.abs(profile[:, 1] - chin) < band, 2].max()
    return np.degrees(np.arctan2(glabella[1] - chin_front, glabella[0] - chin))


def figure_head_frame(body, height, band):
    """The head frame of a standing figure (as `face_landmarks` takes it): returns (centre, scale,
    neck_cut), which `to_head_frame` takes. The centre lies on the mid-plane, halfway between the
    top of the skull and the chin and halfway between the glabella and the back of the skull; the
    head is scaled to `height` mm from the top of the skull to the chin; the neck is cut 5 mm below
    the chin. Raises ValueError when a landmark is missing."""
    import numpy as np

    top, chin, tip, glabella, back = face_landmarks(body, band)
    centre = np.array([0.0, (top + chin) / 2, (glabella[1] + back) / 2])
    scale = height / (top - chin)
    return centre, scale, (top - chin) / 2 * scale + 5.0


def to_head_frame(vertices, centre, scale):
    """Vertices of a figure (x its left, y up, z its forward; mm) in kestrune-meshsynth's head
    frame: x = the figure's left (it shows on the image's right), y = -up, z = -forward, a proper
    rotation, scaled about the head centre."""
    import numpy as np

    moved = vertices - centre
    return np.stack([moved[:, 0], -moved[:, 1], -moved[:, 2]], axis=1) * scale


def write_head_obj(path, head, faces, neck_cut, comment):
    """Writes the faces (vertex index lists into `head`, an N x 3 array in mm) that reach above
    `neck_cut` (y down, so at least one vertex with y <= neck_cut), each as a fan of triangles
    in its own winding, and only the vertices they use. Returns (vertices, triangles) written."""
    kept = [f for f in faces if head[f, 1].min() <= neck_cut]
    triangles = [(f[0], f[i], f[i + 1]) for f in kept for i in range(1, len(f) - 1)]
    used = sorted({int(i) for t in triangles for i in t})
    index = {old: new + 1 for new, old in enumerate(used)}
    with open(path, "w") as out:
        out.write("# %s\n" % comment)
        for i in used:
            out.write("v %.3f %.3f %.3f\n" % tuple(head[i]))
        for t in triangles:
            out.write("f %d %d %d\n" % tuple(index[int(i)] for i in t))
    return len(used), len(triangles)


def write_figure_head(path, landmarks, vertices, faces, height, band, comment):
    """The head of a standing figure as an OBJ in kestrune-meshsynth's head frame: the frame from
    the vertices `landmarks` (`figure_head_frame`), then the `vertices` and `faces` above the neck
    cut written (`write_head_obj`). Returns (vertices, triangles, scale); raises ValueError when a
    landmark is missing."""
    centre, scale, neck_cut = figure_head_frame(landmarks, height, band)
    written, triangles = write_head_obj(path, to_head_frame(vertices, centre, scale), faces, neck_cut, comment)
    return written, triangles, scale
