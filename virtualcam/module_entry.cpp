// The OpenNI entry points of the virtual camera module (the registration header defines
// them, so it is included here and nowhere else).
#include <XnModuleCppRegistratration.h>

#include "virtual_depth_exporter.h"

XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEPTH(VirtualDepthExporter)
