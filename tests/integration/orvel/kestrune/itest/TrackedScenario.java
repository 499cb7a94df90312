package orvel.kestrune.itest;

import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;

import orvel.kestrune.Kestrune;

/**
 * Scenarios of the tracked heads, polled together with getHeadPose as a Java client does:
 * the jitter of a still head, the identities and lag of two people walking past each other,
 * and both exports called from several threads at once.
 */
final class TrackedScenario {
    private TrackedScenario() {}

    /** One poll: the time and both exports' rows. */
    private static final class Poll {
        final long nanos;
        final double[][] raw;
        final double[][] tracked;

        Poll(long nanos, double[][] raw, double[][] tracked) {
            this.nanos = nanos;
            this.raw = raw;
            this.tracked = tracked;
        }
    }

    /**
     * A still head: one id, and a tracked direction that scatters far less than the raw one.
     * The absolute bound holds for the frame rate the defaults are made for (20 fps and more):
     * fewer frames a second give the smoothing fewer samples to average.
     */
    static void still(String config, double seconds, double maxRatio, double maxSpreadDeg) throws InterruptedException {
        Scenario.startOnOwnThread(() -> Kestrune.initConfig(false, config));
        awaitTracked(1);
        Thread.sleep(3000);  // the smoothing settles from the first frame's pose
        List<Poll> polls = poll(seconds, 50);
        Set<Long> ids = new TreeSet<>();
        List<double[]> raw = new ArrayList<>();
        List<double[]> tracked = new ArrayList<>();
        int frames = 0;
        for (Poll p : polls) {
            Scenario.checkWellFormed(p.raw);
            checkTracked(p.tracked);
            for (double[] row : p.tracked) ids.add((long) row[0]);
            double[] direction = {p.raw[0][3], p.raw[0][4], p.raw[0][5]};
            if (raw.isEmpty() || !java.util.Arrays.equals(raw.get(raw.size() - 1), direction)) ++frames;
            raw.add(direction);
            tracked.add(new double[] {p.tracked[0][4], p.tracked[0][5], p.tracked[0][6]});
        }
        double rawSpread = spreadDeg(raw);
        double trackedSpread = spreadDeg(tracked);
        double fps = frames / seconds;
        System.out.printf("still: %d polls, %.1f frames/s, ids %s, direction spread raw %.3f deg, tracked %.3f deg, "
                + "ratio %.3f%n", polls.size(), fps, ids, rawSpread, trackedSpread, trackedSpread / rawSpread);
        Scenario.expect(ids.size() == 1, 40, "a still head was given ids " + ids);
        Scenario.expect(trackedSpread <= maxRatio * rawSpread, 41, "the tracked spread is above " + maxRatio + " x raw");
        if (fps >= 20) {
            Scenario.expect(trackedSpread <= maxSpreadDeg, 42, "the tracked spread is above " + maxSpreadDeg + " deg");
        } else {
            System.out.printf("the tracker ran at %.1f frames/s; the %.1f deg bound holds from 20 on%n", fps, maxSpreadDeg);
        }
    }

    /** Two people walking past each other and turning: two ids, a small lag behind the raw poses. */
    static void pair(String config, double seconds, double maxLagMs) throws InterruptedException {
        Scenario.startOnOwnThread(() -> Kestrune.initConfig(false, config));
        awaitTracked(2);
        List<Poll> polls = poll(seconds, 100);
        Set<Long> ids = new TreeSet<>();
        for (Poll p : polls) {
            checkTracked(p.tracked);
            for (double[] row : p.tracked) ids.add((long) row[0]);
        }
        double lag = lagMs(polls);
        System.out.printf("pair: %d polls, ids %s, tracked direction lags the raw by %.0f ms%n", polls.size(), ids, lag);
        Scenario.expect(ids.size() == 2, 43, "two people were given ids " + ids);
        Scenario.expect(lag <= maxLagMs, 44, "the tracked direction lags by more than " + maxLagMs + " ms");
    }

    /** Threads calling both exports at once each get complete, well-formed arrays. */
    static void concurrent(String config, int threads) throws InterruptedException {
        Scenario.startOnOwnThread(() -> Kestrune.initConfig(false, config));
        awaitTracked(1);
        Scenario.PollCounts counts = Scenario.pollFromThreads(threads, () -> {
            double[][] raw = Kestrune.getHeadPose();
            double[][] tracked = Kestrune.getTrackedHeads();
            return raw != null && Scenario.wellFormed(raw) && tracked != null && trackedWellFormed(tracked);
        });
        System.out.println(threads + " threads: " + counts.complete + " complete pairs of arrays, " + counts.bad + " bad");
        Scenario.expect(counts.bad == 0, 45, "some polls returned a malformed or missing array");
        Scenario.expect(counts.complete >= threads, 46, "too few polls");
    }

    // --- helpers ---

    static void awaitTracked(int count) throws InterruptedException {
        long end = System.currentTimeMillis() + 40_000;
        while (System.currentTimeMillis() < end) {
            double[][] tracked = Kestrune.getTrackedHeads();
            if (tracked != null && tracked.length >= count) return;
            Thread.sleep(20);
        }
        Scenario.fail(47, "no " + count + " tracked heads within 40 s");
    }

    private static List<Poll> poll(double seconds, double rate) throws InterruptedException {
        List<Poll> polls = new ArrayList<>();
        long start = System.nanoTime();
        long period = (long) (1e9 / rate);
        for (long next = start; next - start < (long) (seconds * 1e9); next += period) {
            polls.add(new Poll(System.nanoTime(), Kestrune.getHeadPose(), Kestrune.getTrackedHeads()));
            long wait = next + period - System.nanoTime();
            if (wait > 0) Thread.sleep(wait / 1_000_000, (int) (wait % 1_000_000));
        }
        return polls;
    }

    static boolean trackedWellFormed(double[][] tracked) {
        long lastId = 0;
        for (double[] row : tracked) {
            if (row == null || row.length != 9) return false;
            for (double v : row) if (!Double.isFinite(v)) return false;
            if (row[0] <= lastId || row[0] != Math.rint(row[0])) return false;  // ids grow along the rows
            lastId = (long) row[0];
            double length = Math.sqrt(row[4] * row[4] + row[5] * row[5] + row[6] * row[6]);
            if (Math.abs(length - 1.0) > 1e-9 || !(row[3] > 0) || row[7] < 0 || row[8] < 0) return false;
        }
        return true;
    }

    private static void checkTracked(double[][] tracked) {
        Scenario.expect(tracked != null && tracked.length > 0 && trackedWellFormed(tracked), 48,
                "malformed tracked heads " + java.util.Arrays.deepToString(tracked));
    }

    private static double angleDeg(double[] a, double[] b) {
        double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        double la = Math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        double lb = Math.sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        return Math.toDegrees(Math.acos(Math.max(-1.0, Math.min(1.0, dot / (la * lb)))));
    }

    /** RMS angle of the directions about their mean. */
    static double spreadDeg(List<double[]> directions) {
        double[] mean = new double[3];
        for (double[] d : directions) for (int k = 0; k < 3; ++k) mean[k] += d[k];
        double sum = 0;
        for (double[] d : directions) sum += Scenario.square(angleDeg(d, mean));
        return Math.sqrt(sum / directions.size());
    }

    /** One track's frames: when each was first polled, its raw direction and its tracked one. */
    private static final class Series {
        final List<Long> nanos = new ArrayList<>();
        final List<double[]> raw = new ArrayList<>();
        final List<double[]> tracked = new ArrayList<>();
    }

    /**
     * The delay, within -50..300 ms, that best aligns each track's direction with the raw
     * direction of the head nearest its centre that many ms earlier. Both change once per
     * frame, so each series holds the frames (a new raw direction) at the time they were first
     * polled, and the raw direction is interpolated between frames.
     */
    static double lagMs(List<Poll> polls) {
        java.util.Map<Long, Series> byId = new java.util.HashMap<>();
        for (Poll p : polls) {
            if (p.raw == null) continue;
            for (double[] row : p.tracked) {
                if (row[8] != 0) continue;
                double[] nearest = null;
                double best = 100.0;
                for (double[] head : p.raw) {
                    double d = Math.sqrt(Scenario.square(head[0] - row[1]) + Scenario.square(head[1] - row[2])
                            + Scenario.square(head[2] - row[3]));
                    if (d < best) {
                        best = d;
                        nearest = head;
                    }
                }
                if (nearest == null) continue;
                Series series = byId.computeIfAbsent((long) row[0], k -> new Series());
                double[] raw = {nearest[3], nearest[4], nearest[5]};
                int n = series.raw.size();
                if (n > 0 && java.util.Arrays.equals(series.raw.get(n - 1), raw)) continue;  // the same frame
                series.nanos.add(p.nanos);
                series.raw.add(raw);
                series.tracked.add(new double[] {row[4], row[5], row[6]});
            }
        }
        double bestShift = 0;
        double bestError = Double.MAX_VALUE;
        for (int shiftMs = -50; shiftMs <= 300; shiftMs += 2) {
            double total = 0;
            int counted = 0;
            for (Series series : byId.values()) {
                for (int i = 0; i < series.raw.size(); ++i) {
                    double[] raw = rawAt(series, series.nanos.get(i) - shiftMs * 1_000_000L);
                    if (raw == null) continue;
                    total += angleDeg(series.tracked.get(i), raw);
                    ++counted;
                }
            }
            if (counted > 0 && total / counted < bestError) {
                bestError = total / counted;
                bestShift = shiftMs;
            }
        }
        return bestShift;
    }

    /** The series' raw direction at `nanos`, between the frames around it; null outside them. */
    private static double[] rawAt(Series series, long nanos) {
        int i = java.util.Collections.binarySearch(series.nanos, nanos);
        if (i >= 0) return series.raw.get(i);
        int after = -i - 1;
        if (after == 0 || after >= series.nanos.size()) return null;
        long t0 = series.nanos.get(after - 1);
        long t1 = series.nanos.get(after);
        // A gap of missed frames is not interpolated over.
        if (t1 - t0 > 200_000_000L) return null;
        double w = (double) (nanos - t0) / (t1 - t0);
        double[] a = series.raw.get(after - 1);
        double[] b = series.raw.get(after);
        return new double[] {a[0] * (1 - w) + b[0] * w, a[1] * (1 - w) + b[1] * w, a[2] * (1 - w) + b[2] * w};
    }
}
