package orvel.kestrune;

/** One poll of the tracker as a JSON line. */
final class PoseJson {
    private PoseJson() {}

    /** {"t_ms":T,"heads":[[x,y,z,dx,dy,dz],...]} or {"t_ms":T,"heads":null}. */
    static String line(long millis, double[][] heads) {
        StringBuilder out = new StringBuilder("{\"t_ms\":").append(millis).append(",\"heads\":");
        if (heads == null) {
            out.append("null");
        } else {
            out.append('[');
            for (int i = 0; i < heads.length; ++i) {
                if (i > 0) out.append(',');
                out.append('[');
                for (int j = 0; j < heads[i].length; ++j) {
                    if (j > 0) out.append(',');
                    out.append(heads[i][j]);
                }
                out.append(']');
            }
            out.append(']');
        }
        return out.append('}').toString();
    }
}
