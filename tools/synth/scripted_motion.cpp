#include "synth/scripted_motion.h"

#include <cmath>

namespace {

// 0 -> 1 -> 0 over one period, linear in each half.
double triangle(double phase) {
    const double f = phase - std::floor(phase);
    return f < 0.5 ? 2.0 * f : 2.0 - 2.0 * f;
}

// Yaw of a head that holds at -range, sweeps to +range at `speed`, holds, sweeps back.
double sweptYaw(double seconds, double speed, double range, double hold) {
    const double sweep = 2.0 * range / speed;
    const double period = 2.0 * (hold + sweep);
    const double t = seconds - period * std::floor(seconds / period);
    if (t < hold) return -range;
    if (t < hold + sweep) return -range + speed * (t - hold);
    if (t < 2.0 * hold + sweep) return range;
    return range - speed * (t - 2.0 * hold - sweep);
}

}  // namespace

bool parseScriptedMotion(const std::string& name, ScriptedMotion& motion) {
    if (name == "still") motion = ScriptedMotion::still;
    else if (name == "turn") motion = ScriptedMotion::turn;
    else if (name == "cross") motion = ScriptedMotion::cross;
    else return false;
    return true;
}

void applyMotionScript(const MotionScript& script, int index, int frame, Person& person) {
    const double seconds = frame / script.fps;
    switch (script.motion) {
        case ScriptedMotion::none:
        case ScriptedMotion::still:  // the drawn pose, in every frame
            return;
        case ScriptedMotion::turn:
            person.angles[0] *= 0.3;
            person.angles[1] = sweptYaw(seconds + 0.7 * index, script.turnSpeed, turnHalfRange, turnHoldSeconds);
            person.angles[2] = 0.0;
            return;
        case ScriptedMotion::cross: {
            // Person 0 walks left to right in front, person 1 right to left behind, both seen
            // crossing the image's middle at the same moment; heads turn slowly as they go.
            const bool front = index % 2 == 0;
            const double z = front ? crossNearDepth : crossFarDepth;
            const double across = crossHalfWalk * (2.0 * triangle(seconds / crossPeriodSeconds) - 1.0);
            person.centre = {(front ? across : -across) * z / crossNearDepth, front ? 0.0 : -60.0, z};
            person.angles[0] = 10.0 * std::sin(seconds * 0.9 + index);
            person.angles[1] = 35.0 * std::sin(seconds * 1.3 + 2.0 * index);
            person.angles[2] = 0.0;
            return;
        }
    }
}
