#pragma once
// Scripted motions of the people of a recording, for the tracking figures: heads that hold
// still, heads that turn at a set speed, and two people who walk past each other, the nearer
// one hiding the other for a moment.

#include <string>

#include "synth/person_model.h"

enum class ScriptedMotion { none, still, turn, cross };

// "still", "turn" or "cross"; false for anything else.
bool parseScriptedMotion(const std::string& name, ScriptedMotion& motion);

struct MotionScript {
    ScriptedMotion motion = ScriptedMotion::none;
    double turnSpeed = 60.0;  // deg/s of the turning heads
    double fps = 30.0;
};

// Seconds a turning head holds still at each end of its sweep, and the sweep's half range in degrees.
constexpr double turnHoldSeconds = 1.5;
constexpr double turnHalfRange = 50.0;
// The walkers' centres: depths in mm, half the walk across in mm at the nearer depth, seconds
// for a walk there and back.
constexpr double crossNearDepth = 1300.0, crossFarDepth = 1900.0;
constexpr double crossHalfWalk = 600.0;
constexpr double crossPeriodSeconds = 8.0;

// Places person `index` at `frame` for the script, starting from the pose drawn for it
// (`person` holds that pose and keeps its shape). Leaves the person alone for `none`.
void applyMotionScript(const MotionScript& script, int index, int frame, Person& person);
