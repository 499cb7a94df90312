#pragma once
// Kestrune's C++ interface: head poses from depth frames with a regression forest.
//
//   kestrune::Estimator estimator;
//   std::string error;
//   if (!estimator.loadForest("share/kestrune/models/tree", 14, error)) ...
//   kestrune::DepthFrame frame{depth, 640, 480, kestrune::focalLengthFromCamera(120, 0.1042)};
//   kestrune::Settings settings;
//   settings.maxDistance = 3000;
//   kestrune::FrameEstimate result;
//   if (!estimator.estimate(frame, settings, result, error)) ...

#include "kestrune/depth_frame.h"
#include "kestrune/estimator.h"
#include "kestrune/export.h"
#include "kestrune/head.h"
#include "kestrune/settings.h"
