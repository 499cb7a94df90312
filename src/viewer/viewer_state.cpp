// The viewer's module-level state, used on the tracker thread only.
#include "viewer/initial_framing.h"
#include "viewer/input_handling.h"
#include "viewer/trackball_camera.h"

int32_t windowWidth = 0;
int32_t windowHeight = 0;
bool showVotes = false;
bool showTriangles = false;

TrackballCamera viewerCamera;
bool framingPending = true;
