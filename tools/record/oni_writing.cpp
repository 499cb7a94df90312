/*
 * Creates depth nodes and records them to .oni files with OpenNI's recorder. recordDepth attaches
 * a recorder through startRecorder, starts the context and waits for frames until a limit is met.
 * startRecorder also accepts other production nodes, such as a mock one whose frames the caller
 * supplies. Failures are turned into a message with OpenNI's own status text.
 */
#include "record/oni_writing.h"

#include <chrono>

namespace {

std::string statusText(XnStatus status) { return xnGetStatusString(status); }

bool failed(std::string& error, const std::string& what, XnStatus status) {
    error = what + ": " + statusText(status);
    return false;
}

}  // namespace

bool createDepthNode(xn::Context& context, bool virtualCamera, xn::DepthGenerator& depth, std::string& error) {
    // Left empty, the query sets no condition and any depth node OpenNI knows will do. Vendor and
    // name narrow it to the virtual camera.
    xn::Query query;
    if (virtualCamera) {
        query.SetVendor("Kestrune");
        query.SetName("VirtualDepthCamera");
    }
    xn::EnumerationErrors errors;
    XnStatus status = depth.Create(context, &query, &errors);
    if (status != XN_STATUS_OK)
        return failed(error, virtualCamera ? "the virtual camera offers no depth" : "OpenNI offers no depth camera",
                      status);
    XnMapOutputMode mode{640, 480, 30};
    // Requested explicitly so that a device unable to deliver this mode fails here, before
    // anything is recorded.
    status = depth.SetMapOutputMode(mode);
    if (status != XN_STATUS_OK) return failed(error, "the depth camera cannot deliver 640x480 at 30 fps", status);
    return true;
}

bool startRecorder(xn::Context& context, xn::ProductionNode& depth, const std::string& path, xn::Recorder& recorder,
                   std::string& error) {
    XnStatus status = recorder.Create(context);
    if (status != XN_STATUS_OK) return failed(error, "OpenNI has no recorder", status);
    status = recorder.SetDestination(XN_RECORD_MEDIUM_FILE, path.c_str());
    if (status != XN_STATUS_OK) return failed(error, path, status);
    // 16zP is lossless; OpenNI's 16zT alters the last pixels of a frame.
    status = recorder.AddNodeToRecording(depth, XN_CODEC_16Z);
    if (status != XN_STATUS_OK) return failed(error, "cannot record the depth node", status);
    return true;
}

bool recordDepth(xn::Context& context, xn::DepthGenerator& depth, const std::string& path, const RecordLimit& limit,
                 std::string& error) {
    xn::Recorder recorder;
    // The recorder is attached before generation starts, so the first frame waited for is already
    // recorded.
    if (!startRecorder(context, depth, path, recorder, error)) return false;
    XnStatus status = context.StartGeneratingAll();
    if (status != XN_STATUS_OK) return failed(error, "the depth camera does not start", status);

    uint32_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    // With both limits set, whichever is reached first ends the recording. With neither, only an
    // OpenNI failure does. Time is checked between frames, so a recording can overrun by the wait
    // for one frame.
    auto done = [&] {
        if (limit.frames && frames >= *limit.frames) return true;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return limit.seconds && elapsed.count() >= *limit.seconds;
    };
    while (!done()) {
        // Blocks until the depth node has new data, then updates all nodes of the context. The
        // recorder is one of them and writes the frame during that update, so no Record call is
        // needed here.
        status = context.WaitOneUpdateAll(depth);
        if (status != XN_STATUS_OK) return failed(error, "waiting for depth", status);
        ++frames;
    }
    context.StopGeneratingAll();
    recorder.Release();  // closes the file
    return true;
}
