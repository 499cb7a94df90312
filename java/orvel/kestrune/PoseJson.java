package orvel.kestrune;

/** One poll of the tracker as a JSON line. */
final class PoseJson {
    private PoseJson() {}

    /** {"t_ms":T,"heads":[[x,y,z,dx,dy,dz],...]} or {"t_ms":T,"heads":null}. */
    static String line(long millis, double[][] heads) {
        StringBuilder out = new StringBuilder("{\"t_ms\":").append(millis).append(",\"heads\":");
        return rows(out, heads).append('}').toString();
    }

    /** The same line with "tracked":[[id,x,y,z,dx,dy,dz,votes,missedFrames],...] or "tracked":null. */
    static String line(long millis, double[][] heads, double[][] tracked) {
        StringBuilder out = new StringBuilder("{\"t_ms\":").append(millis).append(",\"heads\":");
        rows(out, heads).append(",\"tracked\":");
        return rows(out, tracked).append('}').toString();
    }

    private static StringBuilder rows(StringBuilder out, double[][] rows) {
        if (rows == null) return out.append("null");
        out.append('[');
        for (int i = 0; i < rows.length; ++i) {
            if (i > 0) out.append(',');
            out.append('[');
            for (int j = 0; j < rows[i].length; ++j) {
                if (j > 0) out.append(',');
                out.append(rows[i][j]);
            }
            out.append(']');
        }
        return out.append(']');
    }
}
