// kestrune-synth's scripted motions, through the scene sampler.
#include <cmath>

#include <gtest/gtest.h>

#include "synth/scene_sampler.h"
#include "synth/scripted_motion.h"

namespace {

// The fixed seed makes separate sampleScene calls comparable: the tests sample each frame in its
// own call and expect the frames to belong to one motion.
SynthOptions scripted(ScriptedMotion motion, int people) {
    SynthOptions o;
    o.seed = 21;
    o.people = people;
    o.script.motion = motion;
    return o;
}

TEST(ParseScriptedMotion, KnowsTheThreeNames) {
    ScriptedMotion m = ScriptedMotion::none;
    ASSERT_TRUE(parseScriptedMotion("still", m));
    EXPECT_EQ(m, ScriptedMotion::still);
    ASSERT_TRUE(parseScriptedMotion("turn", m));
    EXPECT_EQ(m, ScriptedMotion::turn);
    ASSERT_TRUE(parseScriptedMotion("cross", m));
    EXPECT_EQ(m, ScriptedMotion::cross);
    // Matching is by the whole name and case-sensitive. "none" is refused although it is an
    // enumerator, so it cannot be asked for by name.
    for (const char* bad : {"", "Still", "turning", "none"}) EXPECT_FALSE(parseScriptedMotion(bad, m)) << bad;
}

TEST(ScriptedMotion, StillPeopleHoldTheirPoseInEveryFrame) {
    const SynthOptions o = scripted(ScriptedMotion::still, 2);
    const Scene first = sampleScene(o, PinholeCamera{}, 0);
    ASSERT_EQ(first.people.size(), 2u);
    for (int frame : {1, 17, 200}) {
        const Scene later = sampleScene(o, PinholeCamera{}, frame);
        ASSERT_EQ(later.people.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            // Exact equality is intended: a still pose must not drift even by rounding, however
            // far apart the frames are.
            EXPECT_EQ(later.people[i].centre.x, first.people[i].centre.x);
            EXPECT_EQ(later.people[i].centre.z, first.people[i].centre.z);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(later.people[i].angles[k], first.people[i].angles[k]);
        }
    }
}

// Holds at -50 degrees, sweeps to +50 at the set speed, holds, sweeps back.
TEST(ScriptedMotion, TurningHeadsSweepAtTheSetSpeedAndHoldAtTheEnds) {
    for (double speed : {30.0, 90.0}) {
        SynthOptions o = scripted(ScriptedMotion::turn, 1);
        o.script.turnSpeed = speed;
        // Frames for one sweep at 30 frames a second. The full 100 degrees take 100 frames at
        // speed 30 and about 33.3 at speed 90.
        const double sweepFrames = 2 * turnHalfRange / speed * 30.0;
        const int holdFrames = static_cast<int>(turnHoldSeconds * 30.0);
        int sweeping = 0, holding = 0;
        double previous = sampleScene(o, PinholeCamera{}, 0).people[0].angles[1];
        // One period is two holds and two sweeps, so the loop sees both directions and both ends.
        const int period = static_cast<int>(2 * (holdFrames + sweepFrames));
        for (int f = 1; f < period; ++f) {
            const double yaw = sampleScene(o, PinholeCamera{}, f).people[0].angles[1];
            EXPECT_LE(std::abs(yaw), turnHalfRange + 1e-9);
            const double step = std::abs(yaw - previous);
            // A step of zero counts as holding and a full step, 1 or 3 degrees for the two speeds,
            // as sweeping. Any other step counts as neither, which is why the bounds below leave a
            // few frames' slack.
            if (step < 1e-9) ++holding;
            else if (std::abs(step - speed / 30.0) < 1e-6) ++sweeping;
            previous = yaw;
        }
        // Frames straddling a hold's ends move by less than a full step.
        EXPECT_GE(holding, 2 * holdFrames - 4) << speed;
        EXPECT_GE(sweeping, static_cast<int>(2 * sweepFrames) - 6) << speed;
    }
}

// The walkers' image columns swap sides twice a period; the front one stays nearer.
TEST(ScriptedMotion, TwoWalkersCrossInTheImage) {
    const SynthOptions o = scripted(ScriptedMotion::cross, 2);
    const int period = static_cast<int>(crossPeriodSeconds * 30.0);
    int crossings = 0;
    double previousSide = 0;
    // The last frame is included, so the walk is followed right back to the start of its period.
    for (int f = 0; f <= period; ++f) {
        const Scene s = sampleScene(o, PinholeCamera{}, f);
        ASSERT_EQ(s.people.size(), 2u);
        EXPECT_EQ(s.people[0].centre.z, crossNearDepth);
        EXPECT_EQ(s.people[1].centre.z, crossFarDepth);
        // x / z is proportional to the image column, so the sign tells which walker appears
        // further along x although their depths differ.
        const double side = s.people[0].centre.x / s.people[0].centre.z - s.people[1].centre.x / s.people[1].centre.z;
        if (previousSide != 0 && side != 0 && (side > 0) != (previousSide > 0)) ++crossings;
        // Keeps the last side that was not zero. A frame in which the walkers line up exactly is
        // skipped, and the crossing is counted once, at the next frame with a clear side.
        if (side != 0) previousSide = side;
    }
    EXPECT_EQ(crossings, 2);
}

}  // namespace
