/*
 * Tells OpenNI about the virtual camera and builds its node from the directory named in the
 * environment. Enumeration lists the camera when depthSource() gives a directory, and Create()
 * asks again, opens the recording and moves it into a new node. Destroy() deletes what Create()
 * made.
 */
#include "virtual_depth_exporter.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "recording_source.h"
#include "virtual_depth_node.h"

namespace {

// Compares the last four characters without regard to case, so "Take.ONI" counts. A directory with
// such a name does not, and can still be played.
bool isOniFile(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ending = path.substr(path.size() - 4);
    // tolower() is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code ec;
    return ending == ".oni" && !std::filesystem::is_directory(path, ec);
}

// The recording directory to play; an .oni file is for OpenNI's own player, not for this camera.
const char* depthSource() {
    // Read afresh on each call, so enumeration and creation each see the variable as it is at that
    // moment. Unset and empty are treated alike.
    const char* dir = std::getenv(depthSourceVariable);
    return (dir != nullptr && dir[0] != '\0' && !isOniFile(dir)) ? dir : nullptr;
}

}  // namespace

void VirtualDepthExporter::GetDescription(XnProductionNodeDescription* description) {
    description->Type = XN_NODE_TYPE_DEPTH;
    std::snprintf(description->strVendor, sizeof description->strVendor, "Kestrune");
    std::snprintf(description->strName, sizeof description->strName, "VirtualDepthCamera");
    description->Version = XnVersion{1, 0, 0, 0};
}

XnStatus VirtualDepthExporter::EnumerateProductionTrees(xn::Context&, xn::NodeInfoList& trees,
                                                        xn::EnumerationErrors*) {
    // No source is not an error: the camera is just left out of the list.
    if (depthSource() == nullptr) return XN_STATUS_OK;
    XnProductionNodeDescription description;
    GetDescription(&description);
    return trees.Add(description, nullptr, nullptr);
}

XnStatus VirtualDepthExporter::Create(xn::Context&, const XnChar* instanceName, const XnChar*, xn::NodeInfoList*, const XnChar*,
                                      xn::ModuleProductionNode** instance) {
    if (instance == nullptr) return XN_STATUS_NULL_OUTPUT_PTR;
    const char* dir = depthSource();
    if (dir == nullptr) {
        std::fprintf(stderr, "kestrune virtual camera: %s is not set\n", depthSourceVariable);
        return XN_STATUS_OS_FILE_NOT_FOUND;
    }
    // Failures that arrive as exceptions, such as running out of memory, become status codes here
    // instead of passing into OpenNI.
    try {
        RecordingSource source;
        std::string error;
        switch (source.open(dir, error)) {
        case SourceFault::none:
            break;
        case SourceFault::missing:
            std::fprintf(stderr, "kestrune virtual camera: %s\n", error.c_str());
            return XN_STATUS_OS_FILE_NOT_FOUND;
        case SourceFault::unreadable:
            std::fprintf(stderr, "kestrune virtual camera: %s\n", error.c_str());
            return XN_STATUS_CORRUPT_FILE;
        }
        *instance = new VirtualDepthNode(std::move(source), instanceName != nullptr ? instanceName : "");
        return XN_STATUS_OK;
    } catch (const std::bad_alloc&) {
        return XN_STATUS_ALLOC_FAILED;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrune virtual camera: %s: %s\n", dir, e.what());
        return XN_STATUS_ERROR;
    }
}

void VirtualDepthExporter::Destroy(xn::ModuleProductionNode* instance) {
    // The node inherits its generator interface virtually, so static_cast cannot go down to it
    // from the base. A null instance stays null, and deleting null does nothing.
    delete dynamic_cast<VirtualDepthNode*>(instance);
}
