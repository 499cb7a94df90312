/*
 * Chooses where in a labelled frame patches are cut. Positions are drawn at random, around the
 * projected head centres or anywhere in the image, and examine then decides from the point cloud
 * whether a position is usable and which head it lies on. Accepted patches go to the PatchSet,
 * heads first, then background. All draws come from the caller's engine in a fixed order, so the
 * same engine state gives the same patches, and adding or removing a draw changes those that
 * follow.
 */
#include "train/patch_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "acquisition/point_cloud.h"

namespace {

struct Candidate {
    bool usable = false;
    int head = -1;  // index of the head it lies on, -1 for none
    double nearest = std::numeric_limits<double>::infinity();  // mm from its centre point to the nearest head centre
    PatchTarget target{};
};

// What the estimator would do with the patch at top-left (x, y): it samples only patches
// inside the image whose centre point is valid and more than a tenth of whose pixels are foreground.
Candidate examine(const FeatureChannels& ch, const FrameLabels& labels, int x, int y, int w, int h,
                  const SamplingSettings& s) {
    const double radius = s.headRadius;
    Candidate c;
    const int rows = ch.channelImages[2].rows, cols = ch.channelImages[2].cols;
    // The patch must end before the last column and row: with 640 columns and a width of 80, the
    // largest x is 559. The ranges of anyX and anyY follow the same limit.
    if (x < 0 || y < 0 || x + w >= cols || y + h >= rows) return c;
    const int cx = x + w / 2, cy = y + h / 2;
    const float px = ch.channelImages[0].at<float>(cy, cx), py = ch.channelImages[1].at<float>(cy, cx),
                pz = ch.channelImages[2].at<float>(cy, cx);
    if (pz <= 0.0f) return c;
    // Whole-number division sets the limit: an 80 x 80 patch needs more than 640 foreground
    // pixels, so 641 pass and 640 do not.
    if (rectangleSum(ch.maskIntegral, {x, y, w, h}) <= (w * h) / 10) return c;
    c.usable = true;
    for (size_t i = 0; i < labels.heads.size(); ++i) {
        const auto& head = labels.heads[i];
        const double dx = head.centre[0] - px, dy = head.centre[1] - py, dz = head.centre[2] - pz;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Only a nearer head replaces the current one. When head spheres overlap, the patch
        // therefore belongs to the nearest head, and on a tie to the first.
        if (d >= c.nearest) continue;
        c.nearest = d;
        if (d < radius) {
            c.head = static_cast<int>(i);
            c.target = {head.centre[0] - px, head.centre[1] - py, head.centre[2] - pz,
                        head.angles[0],      head.angles[1],      head.angles[2]};
        }
    }
    return c;
}

// Head patches for head i: its even share of the frame's, scaled by its extremeness.
int headPatchesFor(const FrameLabels& labels, int i, const SamplingSettings& s) {
    const int headCount = static_cast<int>(labels.heads.size());
    // The remainder goes to the first heads: 20 patches over 3 heads give 7, 7 and 6. There must
    // be at least one head.
    const int share = s.headPatches / headCount + (i < s.headPatches % headCount ? 1 : 0);
    const double extremeness = poseExtremeness(labels.heads[static_cast<size_t>(i)].angles, s.poseRange);
    // A share of 7 with weight 1 and extremeness 0.5 gives 10.5, rounded to 11.
    return static_cast<int>(std::lround(share * (1.0 + s.extremeWeight * extremeness)));
}

}  // namespace

// An upper bound for reserving memory; samplePatches adds fewer when its attempts run out.
size_t mostPatches(const FrameLabels& labels, const SamplingSettings& s) {
    size_t most = static_cast<size_t>(std::max(0, s.backgroundPatches));
    for (int i = 0; i < static_cast<int>(labels.heads.size()); ++i)
        most += static_cast<size_t>(std::max(0, headPatchesFor(labels, i, s)));
    return most;
}

void samplePatches(const FeatureChannels& ch, const FrameLabels& labels, float focal, const SamplingSettings& s,
                   std::mt19937_64& engine, PatchSet& out) {
    const int w = out.patchWidth, h = out.patchHeight;
    const cv::Mat& depth = ch.channelImages[2];
    const int rows = ch.channelImages[2].rows, cols = ch.channelImages[2].cols;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // Draws a patch corner around a head's projection. Spreads are in head radii as seen in the
    // image: at focal length 500 and 1000 mm, a radius of 120 mm is 60 pixels.
    auto topLeftNear = [&](const LabelledHead& head, double spreadX, double above, double below, int& x, int& y) {
        // Keeps the divisions below from meeting a zero or negative depth.
        const double z = std::max(1.0f, head.centre[2]);
        const double u = principalColumn + focal * head.centre[0] / z, v = principalRow + focal * head.centre[1] / z;
        const double r = focal * s.headRadius / z;
        x = static_cast<int>(std::lround(u + spreadX * r * unit(engine))) - w / 2;
        // Maps the draw to 0..1, so y runs from `above` radii over the head centre to `below`
        // radii under it.
        const double t = 0.5 * (unit(engine) + 1.0);
        y = static_cast<int>(std::lround(v - above * r + t * (above + below) * r)) - h / 2;
    };

    const int headCount = static_cast<int>(labels.heads.size());
    for (int i = 0; i < headCount; ++i) {
        const int wanted = headPatchesFor(labels, i, s);
        int taken = 0;
        // The attempts are bounded because a hidden or cut-off head may offer no usable position.
        // The head then gets fewer patches.
        for (int attempt = 0; attempt < wanted * s.attemptsPerPatch && taken < wanted; ++attempt) {
            int x, y;
            topLeftNear(labels.heads[static_cast<size_t>(i)], 1.0, 1.0, 1.0, x, y);
            const Candidate c = examine(ch, labels, x, y, w, h, s);
            // A patch nearer to another head is refused, so that each head fills only its own
            // quota.
            if (!c.usable || c.head != i) continue;
            out.add(depth, {x, y, w, h}, true, c.target);
            ++taken;
        }
    }
    // Non-head patches: around the people (neck, shoulders, hands, nearby background) and anywhere.
    std::uniform_int_distribution<int> anyX(0, std::max(0, cols - w - 1)), anyY(0, std::max(0, rows - h - 1));
    int taken = 0;
    for (int attempt = 0; attempt < s.backgroundPatches * s.attemptsPerPatch && taken < s.backgroundPatches; ++attempt) {
        int x, y;
        // Alternates by patches taken, not by attempts, so a failed draw near a head is tried
        // again near a head and the accepted patches stay half and half.
        const bool near = headCount > 0 && taken % 2 == 0;
        if (near) {
            // Reaches further down than up, to cover neck, shoulders and hands. The attempt number
            // passes the turn from head to head.
            topLeftNear(labels.heads[static_cast<size_t>(attempt % headCount)], 3.0, 2.0, 5.0, x, y);
        } else {
            x = anyX(engine);
            y = anyY(engine);
        }
        const Candidate c = examine(ch, labels, x, y, w, h, s);
        // Without heads `nearest` is infinite, so any usable patch passes.
        if (!c.usable || c.nearest < s.headRadius + s.backgroundMargin) continue;
        out.add(depth, {x, y, w, h}, false, c.target);
        ++taken;
    }
}
