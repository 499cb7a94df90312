#pragma once
// Offers the virtual depth camera to OpenNI, but only while KESTRUNE_DEPTH_SOURCE names a
// recording, so that a real camera is never shadowed.

#include <XnModuleCppInterface.h>

constexpr const char* depthSourceVariable = "KESTRUNE_DEPTH_SOURCE";

class VirtualDepthExporter : public xn::ModuleExportedProductionNode {
public:
    void GetDescription(XnProductionNodeDescription* description) override;
    XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees,
                                      xn::EnumerationErrors* errors) override;
    // Opens the recording; a missing one fails with XN_STATUS_OS_FILE_NOT_FOUND, an unreadable
    // one with XN_STATUS_CORRUPT_FILE, each explained in one line on standard error.
    XnStatus Create(xn::Context& context, const XnChar* instanceName, const XnChar* creationInfo,
                    xn::NodeInfoList* neededTrees, const XnChar* configurationDir,
                    xn::ModuleProductionNode** instance) override;
    void Destroy(xn::ModuleProductionNode* instance) override;
};
