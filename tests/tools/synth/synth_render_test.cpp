// Rendered recordings agree with their labels and carry the camera's artefacts.

#include <cmath>

#include <gtest/gtest.h>

#include "service/publication_math.h"
#include "synth/synth_frame.h"

namespace {

SynthOptions fixedPose(double x, double y, double z, double pitch, double yaw, double roll) {
    SynthOptions o;
    o.frames = 1;
    o.seed = 4;
    o.pose = std::array<double, 6>{x, y, z, pitch, yaw, roll};
    return o;
}

Scene onlyPeople(Scene scene) {
    scene.planes.clear();
    scene.boxes.clear();
    return scene;
}

// Drawn values of a documented range: none outside [lo, hi], and some within `slack` of each end.
void expectSpans(double smallest, double largest, double lo, double hi, double slack) {
    EXPECT_GE(smallest, lo);
    EXPECT_LT(smallest, lo + slack);
    EXPECT_LE(largest, hi);
    EXPECT_GT(largest, hi - slack);
}

// Calls `check(plain, varied)` for every person of the first `frames` frames drawn with both
// option sets: an option that draws after the others keeps the scenes' people in step.
template <typename Check>
void forEachPersonPair(const SynthOptions& plain, const SynthOptions& varied, int frames, Check check) {
    const PinholeCamera cam = kinectCamera();
    for (int frame = 0; frame < frames; ++frame) {
        const Scene a = sampleScene(plain, cam, frame), b = sampleScene(varied, cam, frame);
        ASSERT_EQ(a.people.size(), b.people.size());
        for (size_t i = 0; i < a.people.size(); ++i) check(a.people[i].shape, b.people[i].shape);
    }
}

Vec3 pointAt(const PinholeCamera& cam, int r, int c, double z) {
    return {(c - cam.cx) * z / cam.focal, (r - cam.cy) * z / cam.focal, z};
}

struct PoseCase {
    double pitch, yaw, roll;
};

class RenderedPose : public testing::TestWithParam<PoseCase> {};

// The head point that sticks out farthest along the labelled face direction (taken from the
// library's publication math) must be the nose tip, straight ahead of the centre.
TEST_P(RenderedPose, NoseTipLiesAlongTheLabelledFaceDirection) {
    const PoseCase c = GetParam();
    const PinholeCamera cam = kinectCamera();
    const SynthOptions o = fixedPose(30, -20, 1000, c.pitch, c.yaw, c.roll);
    const Scene scene = onlyPeople(sampleScene(o, cam, 0));
    ASSERT_EQ(scene.people.size(), 1u);
    const RenderedDepth rendered = renderScene(scene, cam, true);
    const FrameLabels labels = sceneLabels(scene, 0);
    const LabelledHead& head = labels.heads[0];
    const Vector3f tip = directionPoint({head.centre[0], head.centre[1], head.centre[2], head.angles[0], head.angles[1],
                                       head.angles[2]});
    const Vec3 centre{head.centre[0], head.centre[1], head.centre[2]};
    const Vec3 forward = normalized(Vec3{tip[0], tip[1], tip[2]} - centre);

    double best = -1e9;
    Vec3 nose{};
    for (int r = 0; r < rendered.depth.rows; ++r)
        for (int col = 0; col < rendered.depth.cols; ++col) {
            if (rendered.kind.at<uint8_t>(r, col) != static_cast<uint8_t>(HitKind::head)) continue;
            const Vec3 p = pointAt(cam, r, col, rendered.depth.at<double>(r, col));
            const double along = dot(p - centre, forward);
            if (along > best) {
                best = along;
                nose = p;
            }
        }
    const double scale = scene.people[0].shape.scale;
    EXPECT_GT(best, 100.0 * scale);  // the nose protrudes beyond the face
    EXPECT_LT(best, 135.0 * scale);
    // Straight ahead: little offset sideways from the face axis (the tip sits a little below the eyes).
    const Vec3 sideways = (nose - centre) - forward * best;
    EXPECT_LT(length(sideways), 30.0 * scale) << "pitch " << c.pitch << " yaw " << c.yaw << " roll " << c.roll;
}

INSTANTIATE_TEST_SUITE_P(Poses, RenderedPose,
                         testing::Values(PoseCase{0, 0, 0}, PoseCase{0, 40, 0}, PoseCase{0, -40, 0}, PoseCase{30, 0, 0},
                                         PoseCase{-30, 0, 0}, PoseCase{20, 35, 30}, PoseCase{-25, -50, -35}),
                         [](const testing::TestParamInfo<PoseCase>& info) {
                             auto part = [](const char* name, double v) {
                                 return std::string(name) + (v < 0 ? "Minus" : "") + std::to_string(static_cast<int>(std::abs(v)));
                             };
                             return part("Pitch", info.param.pitch) + part("Yaw", info.param.yaw) + part("Roll", info.param.roll);
                         });

TEST(SynthFrame, LabelledCentreLiesInsideTheRenderedHeadAndTheFrontalNoseIsNearest) {
    const PinholeCamera cam = kinectCamera();
    const SynthOptions o = fixedPose(0, 0, 1000, 0, 0, 0);
    const Scene scene = onlyPeople(sampleScene(o, cam, 0));
    const PlacedPerson placed = placePerson(scene.people[0]);
    EXPECT_LT(personDistance(placed, {0, 0, 1000}), -50.0);  // well inside the skull

    const RenderedDepth rendered = renderScene(scene, cam, true);
    // The centre's own pixel sees the face in front of the centre.
    EXPECT_EQ(rendered.kind.at<uint8_t>(240, 320), static_cast<uint8_t>(HitKind::head));
    EXPECT_LT(rendered.depth.at<double>(240, 320), 1000.0 - 70.0);
    double nearest = 1e9;
    cv::Point at;
    for (int r = 0; r < rendered.depth.rows; ++r)
        for (int c = 0; c < rendered.depth.cols; ++c) {
            const double z = rendered.depth.at<double>(r, c);
            if (z > 0 && z < nearest) nearest = z, at = {c, r};
        }
    EXPECT_EQ(rendered.kind.at<uint8_t>(at.y, at.x), static_cast<uint8_t>(HitKind::head));
    EXPECT_NEAR(at.x, 320, 4);           // the nose tip is on the vertical midline
    EXPECT_GT(at.y, 240);                // a little below the centre
    EXPECT_LT(at.y, 240 + 25);
}

TEST(SynthFrame, SameSeedSameFramesOtherSeedOtherFrames) {
    const PinholeCamera cam = kinectCamera();
    SynthOptions o;
    o.seed = 21;
    const SynthFrame a = renderFrame(o, cam, ArtifactSettings{}, false, 3, true);
    const SynthFrame b = renderFrame(o, cam, ArtifactSettings{}, false, 3, true);
    o.seed = 22;
    const SynthFrame c = renderFrame(o, cam, ArtifactSettings{}, false, 3, true);
    EXPECT_EQ(cv::norm(a.depth, b.depth, cv::NORM_INF), 0.0);
    EXPECT_EQ(a.labels.heads[0].centre, b.labels.heads[0].centre);
    EXPECT_NE(a.labels.heads[0].centre, c.labels.heads[0].centre);
}

TEST(SynthFrame, FixedPoseKeepsTheSceneAndChangesOnlyTheNoise) {
    const PinholeCamera cam = kinectCamera();
    const SynthOptions o = fixedPose(0, 0, 1200, 10, 20, 30);
    const SynthFrame first = renderFrame(o, cam, ArtifactSettings{}, false, 0, true);
    const SynthFrame second = renderFrame(o, cam, ArtifactSettings{}, false, 1, true);
    EXPECT_EQ(first.labels.heads[0].angles, second.labels.heads[0].angles);
    EXPECT_EQ(first.labels.heads[0].centre, (std::array<float, 3>{0, 0, 1200}));
    EXPECT_GT(cv::norm(first.depth, second.depth, cv::NORM_L1), 0.0);
}

// A wall seen through the camera: depth steps grow with the square of the distance; a box
// in front of it casts a shadow on its left (the projector side is the right).
TEST(DepthArtifacts, QuantisationGrowsWithDistanceSquaredAndShadowsFallBesideNearObjects) {
    PinholeCamera cam = kinectCamera();
    ArtifactSettings s;
    s.disparityNoise = 0.0;
    s.edgeDropRate = 0.0;
    s.speckleRate = 0.0;
    s.speckleBlobs = 0;
    auto stepAt = [&](double z) {
        Scene scene;
        scene.planes.push_back({{0, 0, z}, normalized(Vec3{0.3, 0, -1})});  // slanted, so depth varies
        std::mt19937_64 e(1);
        const cv::Mat d = applyDepthArtifacts(renderScene(scene, cam, true), cam, s, e);
        std::vector<int> levels;
        for (int c = 0; c < d.cols; ++c) levels.push_back(d.at<uint16_t>(240, c));
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        double gaps = 0;
        int n = 0;
        for (size_t i = 1; i < levels.size(); ++i)
            if (std::abs(levels[i] - z) < 0.1 * z) gaps += levels[i] - levels[i - 1], ++n;
        return gaps / n;
    };
    const double near = stepAt(1000.0), far = stepAt(2000.0);
    EXPECT_GT(near, 1.5);
    EXPECT_NEAR(far / near, 4.0, 0.6);

    Scene scene;
    scene.planes.push_back({{0, 0, 3000}, {0, 0, -1}});
    scene.boxes.push_back({{0, 0, 1000}, {100, 100, 100}, 0.0});
    std::mt19937_64 e(2);
    const cv::Mat d = applyDepthArtifacts(renderScene(scene, cam, true), cam, s, e);
    const int boxLeft = static_cast<int>(cam.cx - cam.focal * 100 / 900), boxRight = static_cast<int>(cam.cx + cam.focal * 100 / 900);
    int missingLeft = 0, missingRight = 0;
    for (int c = boxLeft - 20; c < boxLeft - 2; ++c) missingLeft += d.at<uint16_t>(240, c) == 0;
    for (int c = boxRight + 2; c < boxRight + 20; ++c) missingRight += d.at<uint16_t>(240, c) == 0;
    EXPECT_GT(missingLeft, 10);
    EXPECT_EQ(missingRight, 0);
}

// Varied bodies sit and lean anywhere in their documented ranges below the heads; each option
// varies only its own part, and without them every body keeps its place under the head, upright.
TEST(SynthBodies, VariedBodiesSpanTheirRangesAndDefaultBodiesStayPut) {
    const PinholeCamera cam = kinectCamera();
    SynthOptions o;
    o.seed = 31;
    o.people = 2;
    struct Case {
        bool placed, leaning;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "placed " << c.placed << ", leaning " << c.leaning);
        o.bodyVariety = c.placed;
        o.bodyLean = c.leaning;
        double lowest = 1e9, highest = -1e9, nearest = 1e9, farthest = -1e9;
        double mostBack = 1e9, mostForward = -1e9, widestTurn = 0, widestTilt = 0, steepest = 0;
        for (int frame = 0; frame < 200; ++frame) {
            for (const Person& p : sampleScene(o, cam, frame).people) {
                const Vec3 b = p.shape.bodyOffset;
                lowest = std::min(lowest, b.y), highest = std::max(highest, b.y);
                nearest = std::min(nearest, b.z), farthest = std::max(farthest, b.z);
                EXPECT_LE(std::abs(b.x), c.placed ? 25.0 : 0.0);
                const Vec3 lean = p.shape.bodyLean;
                mostBack = std::min(mostBack, lean.x), mostForward = std::max(mostForward, lean.x);
                widestTurn = std::max(widestTurn, std::abs(lean.y));
                widestTilt = std::max(widestTilt, std::abs(lean.z));
                const PlacedPerson placed = placePerson(p);
                EXPECT_NEAR(placed.bodyTop.y - p.centre.y, b.y * p.shape.scale, 1e-9);
                // The body's own downward axis: only its lean and tilt take it off the vertical.
                const Vec3 down = rotate(placed.bodyRotation, {0, 1, 0});
                EXPECT_NEAR(length(down), 1.0, 1e-12);
                const double offVertical = std::acos(std::min(1.0, down.y)) / degreesToRadians;
                EXPECT_NEAR(offVertical,
                            std::acos(std::cos(lean.x * degreesToRadians) * std::cos(lean.z * degreesToRadians)) /
                                degreesToRadians,
                            1e-4);
                steepest = std::max(steepest, offVertical);
            }
        }
        if (c.placed) {
            expectSpans(lowest, highest, 140.0, 240.0, 10.0);
            EXPECT_GE(nearest, -10.0);
            EXPECT_LE(farthest, 60.0);
            EXPECT_GT(farthest - nearest, 60.0);
        } else {
            EXPECT_EQ(lowest, 200.0);
            EXPECT_EQ(highest, 200.0);
            EXPECT_EQ(nearest, 30.0);
            EXPECT_EQ(farthest, 30.0);
        }
        if (c.leaning) {
            expectSpans(mostBack, mostForward, -10.0, 15.0, 2.0);
            EXPECT_LE(widestTurn, 20.0);
            EXPECT_GT(widestTurn, 18.0);
            EXPECT_LE(widestTilt, 8.0);
            EXPECT_GT(widestTilt, 7.0);
            EXPECT_GT(steepest, 12.0);
        } else {
            EXPECT_EQ(steepest, 0.0);
            EXPECT_EQ(widestTurn, 0.0);
        }
    }
}

// A head turns about its joint: the joint keeps its place over the body whatever the head's
// pose, and a neck that takes a share of the pitch swings the body about the joint by that share,
// at the same distance (the joint forward of the body, towards -z, when the face looks down).
// The drawn joints and shares span their documented ranges; without the options the head turns
// about its centre.
TEST(SynthBodies, HeadsTurnAboutTheirJointAndTheNeckTakesItsShareOfThePitch) {
    const PinholeCamera cam = kinectCamera();
    SynthOptions o;
    o.seed = 23;
    o.bodyVariety = true;
    for (const bool pivoting : {false, true}) {
        o.headPivot = o.neckPitch = pivoting;
        double lowest = 1e9, highest = -1e9, nearest = 1e9, farthest = -1e9, smallest = 1e9, largest = -1e9;
        for (int frame = 0; frame < 200; ++frame) {
            for (const Person& p : sampleScene(o, cam, frame).people) {
                lowest = std::min(lowest, p.shape.pivot.y), highest = std::max(highest, p.shape.pivot.y);
                nearest = std::min(nearest, p.shape.pivot.z), farthest = std::max(farthest, p.shape.pivot.z);
                smallest = std::min(smallest, p.shape.neckPitchShare);
                largest = std::max(largest, p.shape.neckPitchShare);
                EXPECT_EQ(p.shape.pivot.x, 0.0);
            }
        }
        if (pivoting) {
            expectSpans(lowest, highest, 35.0, 60.0, 2.0);
            expectSpans(nearest, farthest, 0.0, 25.0, 2.0);
            expectSpans(smallest, largest, 0.0, 0.35, 0.02);
        } else {
            EXPECT_EQ(highest, 0.0);
            EXPECT_EQ(farthest, 0.0);
            EXPECT_EQ(largest, 0.0);
        }
    }

    Person person;
    person.centre = {30, -20, 1200};
    person.shape.scale = 1.08;
    person.shape.pivot = {0, 48, 14};
    const Vec3 pivot = person.shape.pivot * person.shape.scale;
    const Vec3 hanging = Vec3{0, person.shape.bodyOffset.y * person.shape.scale, person.shape.bodyOffset.z} - pivot;
    struct Case {
        double pitch, yaw, roll, share;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{40, 0, 0, 0}, Case{-35, 60, 20, 0}, Case{40, 0, 0, 0.25},
                         Case{-50, 30, -10, 0.35}}) {
        SCOPED_TRACE(::testing::Message() << c.pitch << " " << c.yaw << " " << c.roll << " share " << c.share);
        person.angles[0] = c.pitch, person.angles[1] = c.yaw, person.angles[2] = c.roll;
        person.shape.neckPitchShare = c.share;
        const PlacedPerson placed = placePerson(person);
        const Vec3 joint = person.centre + rotate(placed.headRotation, pivot);
        const Vec3 below = placed.bodyTop - joint;
        const double bend = c.pitch * c.share * degreesToRadians;
        EXPECT_NEAR(below.x, hanging.x, 1e-9);
        EXPECT_NEAR(below.y, hanging.y * std::cos(bend) - hanging.z * std::sin(bend), 1e-9);
        EXPECT_NEAR(below.z, hanging.y * std::sin(bend) + hanging.z * std::cos(bend), 1e-9);
        EXPECT_NEAR(length(below), length(hanging), 1e-9);
    }
    // Looking down moves the head's centre forward of a body that stays put under the joint.
    person.angles[0] = person.angles[1] = person.angles[2] = 0;
    person.shape.neckPitchShare = 0;
    const Vec3 frontal = placePerson(person).bodyTop;
    person.angles[0] = 40;
    EXPECT_GT(placePerson(person).bodyTop.z - frontal.z, 20.0);
}

// An upright neck rises from the body: its top keeps its offset from the joint in the body's
// frame whatever the head's pose, while a neck without the option turns with the head. The drawn
// offsets and thicknesses span their documented ranges, and the option draws after the other
// shapes, so a person keeps its joint and its neck's share of the pitch.
TEST(SynthBodies, UprightNecksRiseFromTheBodyAndSpanTheirRanges) {
    SynthOptions o;
    o.seed = 29;
    o.bodyVariety = o.headPivot = o.neckPitch = true;
    SynthOptions upright = o;
    upright.uprightNeck = true;
    double mostBefore = 1e9, mostBehind = -1e9, thinnest = 1e9, thickest = -1e9;
    forEachPersonPair(o, upright, 200, [&](const PersonShape& a, const PersonShape& b) {
        EXPECT_FALSE(a.uprightNeck);
        EXPECT_TRUE(b.uprightNeck);
        EXPECT_EQ(a.pivot.y, b.pivot.y);
        EXPECT_EQ(a.neckPitchShare, b.neckPitchShare);
        mostBefore = std::min(mostBefore, b.neckBack), mostBehind = std::max(mostBehind, b.neckBack);
        thinnest = std::min(thinnest, b.neckRadius), thickest = std::max(thickest, b.neckRadius);
    });
    expectSpans(mostBefore, mostBehind, -12.0, 24.0, 2.0);
    expectSpans(thinnest, thickest, 42.0, 66.0, 2.0);

    Person person;
    person.centre = {30, -20, 1200};
    person.shape.scale = 1.08;
    person.shape.pivot = {0, 48, 14};
    person.shape.neckPitchShare = 0.2;
    person.shape.neckBack = 10;
    const Vec3 pivot = person.shape.pivot * person.shape.scale;
    for (const bool raisedNeck : {false, true}) {
        person.shape.uprightNeck = raisedNeck;
        double largestMove = 0;
        Vec3 frontalOffset{};
        for (const double pitch : {0.0, 40.0, -35.0}) {
            SCOPED_TRACE(::testing::Message() << "upright " << raisedNeck << " pitch " << pitch);
            person.angles[0] = pitch, person.angles[1] = 0.6 * pitch, person.angles[2] = 0;
            const PlacedPerson placed = placePerson(person);
            const Vec3 joint = person.centre + rotate(placed.headRotation, pivot);
            const Vec3 offset = rotateBack(placed.bodyRotation, placed.neckTop - joint);
            if (pitch == 0.0) frontalOffset = offset;
            largestMove = std::max(largestMove, length(offset - frontalOffset));
            if (raisedNeck) {
                EXPECT_NEAR(offset.x, 0.0, 1e-5);
                EXPECT_NEAR(offset.y, 0.0, 1e-5);
                EXPECT_NEAR(offset.z, 10 * person.shape.scale, 1e-5);
            } else {
                const Vec3 headLocal = rotateBack(placed.headRotation, placed.neckTop - person.centre);
                EXPECT_NEAR(headLocal.y, 62 * person.shape.scale, 1e-5);
                EXPECT_NEAR(headLocal.z, 22 * person.shape.scale, 1e-5);
            }
        }
        if (raisedNeck) {
            EXPECT_LT(largestMove, 1e-5);
        } else {
            EXPECT_GT(largestMove, 10.0);
        }
    }
}

// The nearest surface point straight ahead of the face at height y of the head's frame: the
// depth (z) where the distance field first reaches 0 along the ray from the front.
double surfaceAhead(const PersonShape& shape, double y) {
    double inside = -300.0;
    while (headLocalDistance(shape, {0, y, inside}) > 0.0) inside += 1.0;
    double outside = inside - 1.0;  // the bisection keeps to the first millimetre inside
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (outside + inside);
        (headLocalDistance(shape, {0, y, mid}) > 0.0 ? outside : inside) = mid;
    }
    return inside;
}

// Widened faces draw their placement on the skull within the documented ranges, and the face
// moves by exactly that placement: its nose tip goes down by the drop and forward (towards -z)
// by the forward shift. Without the option the face stays where it is.
TEST(SynthFaces, WidenedFacesSpanTheirRangesAndMoveTheWholeFace) {
    const PinholeCamera cam = kinectCamera();
    SynthOptions o;
    o.seed = 17;
    for (const bool widened : {false, true}) {
        o.faceVariety = widened;
        double lowestDrop = 1e9, highestDrop = -1e9, mostBack = 1e9, mostForward = -1e9;
        for (int frame = 0; frame < 200; ++frame) {
            for (const Person& p : sampleScene(o, cam, frame).people) {
                lowestDrop = std::min(lowestDrop, p.shape.faceDrop), highestDrop = std::max(highestDrop, p.shape.faceDrop);
                mostBack = std::min(mostBack, p.shape.faceForward), mostForward = std::max(mostForward, p.shape.faceForward);
            }
        }
        if (widened) {
            expectSpans(lowestDrop, highestDrop, -5.0, 25.0, 2.0);
            expectSpans(mostBack, mostForward, -10.0, 8.0, 2.0);
        } else {
            EXPECT_EQ(lowestDrop, 0.0);
            EXPECT_EQ(highestDrop, 0.0);
            EXPECT_EQ(mostBack, 0.0);
            EXPECT_EQ(mostForward, 0.0);
        }
    }
    const PersonShape plain;
    PersonShape moved = plain;
    moved.faceDrop = 20.0;
    moved.faceForward = 6.0;
    const double tipHeight = 13.0;  // where the nose tip sits on the plain face
    EXPECT_NEAR(surfaceAhead(moved, tipHeight + moved.faceDrop), surfaceAhead(plain, tipHeight) - moved.faceForward, 1e-6);
}

// A warped head is bent smoothly and symmetrically: each point moves by at most the drawn
// amplitudes, its mirror image moves as its mirror image, the stretch stays within the bound
// that keeps the distance field safe to march, and a warped frontal face still renders whole.
// The option draws after the other shapes, so a person keeps the rest of its shape.
TEST(SynthFaces, WarpedHeadsBendSmoothlyAndSymmetricallyWithinTheirBound) {
    SynthOptions o;
    o.seed = 31;
    o.bodyVariety = o.headPivot = true;
    SynthOptions warped = o;
    warped.headWarp = 10.0;
    std::mt19937_64 points(5);
    std::uniform_real_distribution<double> within(-150.0, 150.0);
    double largestMove = 0;
    forEachPersonPair(o, warped, 40, [&](const PersonShape& a, const PersonShape& b) {
        EXPECT_EQ(a.warp.count, 0);
        EXPECT_EQ(b.warp.count, 4);
        EXPECT_EQ(a.pivot.y, b.pivot.y);
        EXPECT_EQ(a.skull.x, b.skull.x);
        double reach = 0;
        for (const HeadWarp::Wave& v : b.warp.waves) {
            EXPECT_LE(std::abs(v.amplitude.x), 5.0);
            EXPECT_LE(std::max(std::abs(v.amplitude.y), std::abs(v.amplitude.z)), 10.0);
            reach += length(v.amplitude);
        }
        for (int k = 0; k < 50; ++k) {
            const Vec3 p{within(points), within(points), within(points)};
            const Vec3 q = p + Vec3{within(points), within(points), within(points)} * 0.05;
            const Vec3 wp = warpedHeadPoint(b.warp, p), wq = warpedHeadPoint(b.warp, q);
            const Vec3 mirror = warpedHeadPoint(b.warp, {-p.x, p.y, p.z});
            EXPECT_NEAR(mirror.x, -wp.x, 1e-9);
            EXPECT_NEAR(mirror.y, wp.y, 1e-9);
            EXPECT_NEAR(mirror.z, wp.z, 1e-9);
            EXPECT_LE(length(wp - p), reach + 1e-9);
            EXPECT_LE(length(wp - wq), b.warp.lipschitz * length(p - q) + 1e-9);
            EXPECT_EQ(length(warpedHeadPoint(a.warp, p) - p), 0.0);
            largestMove = std::max(largestMove, length(wp - p));
        }
    });
    EXPECT_GT(largestMove, 5.0);

    // A frontal head at 1 m covers nearly as many pixels bent as plain: the march finds it.
    const PinholeCamera cam = kinectCamera();
    SynthOptions one = fixedPose(0, -50, 1000, 0, 0, 0);
    const auto headPixels = [&](const SynthOptions& options) {
        const Scene scene = onlyPeople(sampleScene(options, cam, 0));
        const RenderedDepth rendered = renderScene(scene, cam, true);
        return cv::countNonZero(rendered.kind == static_cast<uint8_t>(HitKind::head));
    };
    const int plainPixels = headPixels(one);
    one.headWarp = 10.0;
    const int bentPixels = headPixels(one);
    EXPECT_GT(plainPixels, 10000);
    EXPECT_NEAR(bentPixels, plainPixels, 0.1 * plainPixels);
}

// A warp that moves every point alike moves the whole head: it renders as the plain head drawn
// that far away, also where the moved skull leaves the sphere that holds the plain head.
TEST(SynthFaces, AWarpThatMovesEveryPointAlikeRendersAsTheHeadMoved) {
    const PinholeCamera cam = kinectCamera();
    const double lift = 40.0;  // mm up: the skull's top then lies beyond 150 mm of the centre
    const auto render = [&](double centreY, bool warped) {
        Scene scene = onlyPeople(sampleScene(fixedPose(0, centreY, 1000, 0, 0, 0), cam, 0));
        PersonShape& shape = scene.people[0].shape;
        shape.scale = 1.0;
        shape.hair = 28.0;
        if (warped) {
            HeadWarp::Wave& v = shape.warp.waves[0];
            v.amplitude = {0, lift, 0};
            v.phase = 0.5 * pi;  // sin = 1 everywhere: every point moves by the amplitude
            shape.warp.count = 1;
            boundHeadWarp(shape.warp);
        }
        return renderScene(scene, cam, false);
    };
    const RenderedDepth bent = render(-50, true), moved = render(-50 - lift, false);
    // Rows above the moved head's centre: the skull alone, without the neck that stays behind.
    const int lastRow = static_cast<int>(cam.cy + cam.focal * (-50 - lift) / 1000.0);
    int skull = 0, same = 0;
    for (int r = 0; r < lastRow; ++r)
        for (int c = 0; c < bent.depth.cols; ++c) {
            const bool a = bent.kind.at<uint8_t>(r, c) == static_cast<uint8_t>(HitKind::head);
            const bool b = moved.kind.at<uint8_t>(r, c) == static_cast<uint8_t>(HitKind::head);
            skull += b;
            same += a && b && std::abs(bent.depth.at<double>(r, c) - moved.depth.at<double>(r, c)) < 0.5;
        }
    EXPECT_GT(skull, 5000);
    EXPECT_GT(same, 0.99 * skull);
}

}  // namespace
