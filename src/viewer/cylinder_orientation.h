#pragma once
// How a cylinder along local +z is turned onto the segment from -> to.

#include "viewer/rigid_transform.h"

struct CylinderOrientation {
    float length;        // mm
    float angleDegrees;  // rotation about `axis` that turns local +z onto the segment
    Vector3f axis;       // never zero
};

CylinderOrientation cylinderOrientation(const Vector3f& from, const Vector3f& to);
