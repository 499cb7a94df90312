"""What the head exporters share: the chin on a midline profile, and the OBJ in kestrune-meshsynth's
head frame for --head-mesh."""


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
