/*
 * Plays a recording in real time between two sides. The producer thread decodes a frame, waits
 * until it is due, publishes it to exchange_ and raises newData_; the reading side calls
 * UpdateData() to take the newest frame, after which the map, size, timestamp and id getters all
 * read that same front frame. runMutex_ covers starting and stopping and is released while frames
 * are decoded and handlers run. The playing position outlives a stop, so a restart goes on where
 * playback left off.
 */
#include "virtual_depth_node.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include "producers_at_exit.h"

namespace {

constexpr XnMapOutputMode playbackMode{playbackWidth, playbackHeight, 30};
constexpr XnDepthPixel kinectMaxDepth = 10000;  // mm
// Decoded frames kept for the next loops of the recording (about 400 frames of 640 x 480).
constexpr size_t maxDecodedBytes = size_t{256} << 20;

// Compares field by field, as the C struct has no equality operator of its own.
bool sameMode(const XnMapOutputMode& a, const XnMapOutputMode& b) {
    return a.nXRes == b.nXRes && a.nYRes == b.nYRes && a.nFPS == b.nFPS;
}

}  // namespace

VirtualDepthNode::VirtualDepthNode(RecordingSource source)
    : source_(std::move(source)), epoch_(std::chrono::steady_clock::now()), exchange_(playbackWidth, playbackHeight) {
    stopAtExit(this);
}

// The producer uses the members of this object, and destroying a thread that is still joinable
// ends the process, so it has to be joined before the members go.
VirtualDepthNode::~VirtualDepthNode() {
    forgetAtExit(this);
    StopGenerating();
}

XnStatus VirtualDepthNode::GetIntProperty(const XnChar* name, XnUInt64& value) const {
    if (name == nullptr) return XN_STATUS_NULL_INPUT_PTR;
    if (std::strcmp(name, "ZPD") != 0) return XN_STATUS_NO_SUCH_PROPERTY;
    value = source_.camera().zpd;
    return XN_STATUS_OK;
}

XnStatus VirtualDepthNode::GetRealProperty(const XnChar* name, XnDouble& value) const {
    if (name == nullptr) return XN_STATUS_NULL_INPUT_PTR;
    if (std::strcmp(name, "ZPPS") != 0) return XN_STATUS_NO_SUCH_PROPERTY;
    value = source_.camera().zpps;
    return XN_STATUS_OK;
}

// Starting a running node succeeds without a second thread and without raising the event.
XnStatus VirtualDepthNode::StartGenerating() {
    {
        std::lock_guard<std::mutex> lock(runMutex_);
        if (producer_.joinable()) return XN_STATUS_OK;
        // Cleared before the thread exists; a flag left over from the last stop would end
        // produce() at its first test.
        stopRequested_ = false;
        try {
            producer_ = std::thread(&VirtualDepthNode::produce, this);
        } catch (const std::system_error&) {
            return XN_STATUS_ERROR;
        }
    }
    // Raised after the lock is released: runMutex_ is not recursive, and a handler may well call
    // IsGenerating(), which locks it.
    generationRunning_.raise();
    return XN_STATUS_OK;
}

XnBool VirtualDepthNode::IsGenerating() {
    std::lock_guard<std::mutex> lock(runMutex_);
    return producer_.joinable();
}

void VirtualDepthNode::StopGenerating() {
    std::thread stopped;
    {
        std::lock_guard<std::mutex> lock(runMutex_);
        if (!producer_.joinable()) return;
        stopRequested_ = true;
        // Moving the thread out under the lock makes one caller its owner. A second caller finds
        // producer_ not joinable and returns at once, possibly before the join is done.
        stopped = std::move(producer_);
    }
    runChanged_.notify_all();
    // Joined without the lock, because the producer must take runMutex_ again to see the stop flag
    // and leave its loop.
    stopped.join();
    generationRunning_.raise();
}

XnStatus VirtualDepthNode::RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                                             XnCallbackHandle& callback) {
    return generationRunning_.add(handler, cookie, callback);
}

void VirtualDepthNode::UnregisterFromGenerationRunningChange(XnCallbackHandle callback) {
    generationRunning_.remove(callback);
}

XnStatus VirtualDepthNode::RegisterToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                                      XnCallbackHandle& callback) {
    return newData_.add(handler, cookie, callback);
}

void VirtualDepthNode::UnregisterFromNewDataAvailable(XnCallbackHandle callback) { newData_.remove(callback); }

// Leaves timestamp untouched when there is nothing new.
XnBool VirtualDepthNode::IsNewDataAvailable(XnUInt64& timestamp) {
    uint64_t newest = 0;
    if (!exchange_.newestTimestamp(newest)) return FALSE;
    timestamp = newest;
    return TRUE;
}

XnStatus VirtualDepthNode::UpdateData() {
    exchange_.takeNewest();
    return XN_STATUS_OK;
}

// In bytes: a 640 x 480 frame of 16-bit pixels gives 640 * 480 * 2 = 614400.
XnUInt32 VirtualDepthNode::GetDataSize() {
    const cv::Mat& depth = exchange_.front().depth;
    return static_cast<XnUInt32>(depth.total() * depth.elemSize());
}

XnUInt64 VirtualDepthNode::GetTimestamp() { return exchange_.front().timestampUs; }

XnUInt32 VirtualDepthNode::GetFrameID() { return exchange_.front().id; }

XnUInt32 VirtualDepthNode::GetSupportedMapOutputModesCount() { return 1; }

XnStatus VirtualDepthNode::GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) {
    if (modes == nullptr) return XN_STATUS_NULL_OUTPUT_PTR;
    // On entry count is the room in modes; on success it becomes the number written.
    if (count < 1) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    modes[0] = playbackMode;
    count = 1;
    return XN_STATUS_OK;
}

XnStatus VirtualDepthNode::SetMapOutputMode(const XnMapOutputMode& mode) {
    // The only mode there is, so it never changes and the change handlers never run.
    if (!sameMode(mode, playbackMode)) return XN_STATUS_BAD_PARAM;
    return XN_STATUS_OK;
}

XnStatus VirtualDepthNode::GetMapOutputMode(XnMapOutputMode& mode) {
    mode = playbackMode;
    return XN_STATUS_OK;
}

XnStatus VirtualDepthNode::RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                                         XnCallbackHandle& callback) {
    return outputModeChange_.add(handler, cookie, callback);
}

void VirtualDepthNode::UnregisterFromMapOutputModeChange(XnCallbackHandle callback) {
    outputModeChange_.remove(callback);
}

// Gives out the front frame's own memory, not a copy. Reading it as one array relies on
// readFrame() delivering continuous matrices.
XnDepthPixel* VirtualDepthNode::GetDepthMap() {
    return reinterpret_cast<XnDepthPixel*>(exchange_.front().depth.data);
}

XnDepthPixel VirtualDepthNode::GetDeviceMaxDepth() { return kinectMaxDepth; }

// Each angle is twice the arctangent of half the image size over the distance, in radians. With
// zpd 120 and zpps 0.1 a pixel is 0.2 wide, half the width is 320 * 0.2 = 64, and the horizontal
// angle is 2 * atan(64 / 120), about 0.98.
void VirtualDepthNode::GetFieldOfView(XnFieldOfView& fov) {
    // The doubled pixel size is the size of one 640 x 480 pixel at the zero plane.
    const double zpd = static_cast<double>(source_.camera().zpd);
    const double pixel = 2.0 * source_.camera().zpps;
    // Avoids dividing by a zero distance; both angles are then reported as 0.
    if (zpd <= 0.0) {
        fov.fHFOV = fov.fVFOV = 0.0;
        return;
    }
    fov.fHFOV = 2.0 * std::atan(0.5 * playbackWidth * pixel / zpd);
    fov.fVFOV = 2.0 * std::atan(0.5 * playbackHeight * pixel / zpd);
}

XnStatus VirtualDepthNode::RegisterToFieldOfViewChange(XnModuleStateChangedHandler handler, void* cookie,
                                                       XnCallbackHandle& callback) {
    return fieldOfViewChange_.add(handler, cookie, callback);
}

void VirtualDepthNode::UnregisterFromFieldOfViewChange(XnCallbackHandle callback) {
    fieldOfViewChange_.remove(callback);
}

uint64_t VirtualDepthNode::microsecondsSinceCreation(std::chrono::steady_clock::time_point t) const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t - epoch_).count());
}

// False means the frame has to be decoded from its file, either because it was not reached yet or
// because it did not fit the limit.
bool VirtualDepthNode::takeDecoded(size_t index, cv::Mat& frame) const {
    if (index >= decoded_.size() || decoded_[index].empty()) return false;
    frame = decoded_[index];  // shared: nobody writes a published frame
    return true;
}

void VirtualDepthNode::keepDecoded(size_t index, const cv::Mat& frame) {
    const size_t bytes = frame.total() * frame.elemSize();
    // At 614400 bytes a frame, 436 frames fit in 256 MiB. Later ones are decoded again on each
    // loop; nothing is evicted to make room.
    if (decodedBytes_ + bytes > maxDecodedBytes) return;
    if (decoded_.size() < source_.frameCount()) decoded_.resize(source_.frameCount());
    decoded_[index] = frame;
    decodedBytes_ += bytes;
}

// Decodes ahead of the wait, so decoding time comes out of the frame period instead of adding to
// it.
void VirtualDepthNode::produce() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(1.0 / static_cast<double>(source_.camera().fps)));
    auto due = clock::now() + period;

    std::unique_lock<std::mutex> lock(runMutex_);
    while (!stopRequested_) {
        lock.unlock();
        cv::Mat frame;
        std::string error;
        bool decoded = takeDecoded(nextFrame_, frame);
        if (!decoded) {
            try {
                decoded = source_.readFrame(nextFrame_, frame, error);
                // If keeping the frame throws, decoded is already true and the frame is still
                // played.
                if (decoded) keepDecoded(nextFrame_, frame);
            } catch (const std::exception& e) {  // nothing may escape the thread
                error = e.what();
            }
        }
        // Reported once in the life of the node, so a looping recording does not flood standard
        // error.
        if (!decoded && !reportedBadFrame_) {
            std::fprintf(stderr, "kestrune virtual camera: %s; such frames are dropped\n", error.c_str());
            reportedBadFrame_ = true;
        }
        lock.lock();
        // Wakes early when a stop is requested. Leaving here does not advance nextFrame_, so the
        // frame just decoded is the first one after a restart.
        if (runChanged_.wait_until(lock, due, [this] { return stopRequested_; })) break;
        lock.unlock();

        // Advances past a bad frame too, which therefore leaves a gap of one period and keeps the
        // others on time. With 3 frames the order is 0, 1, 2, 0.
        nextFrame_ = (nextFrame_ + 1) % source_.frameCount();
        if (decoded) {
            // Stamped with the due time, not the moment of waking, so timestamps stay evenly
            // spaced despite scheduling jitter. Publishing comes before the event so that handlers
            // find the new frame.
            exchange_.publish(std::move(frame), microsecondsSinceCreation(due));
            newData_.raise();
        }
        due += period;
        // After a stall, go on from now rather than catching up in a burst.
        const auto now = clock::now();
        // With a period of 33 ms, a frame due at 100 and finished at 150 would make the next due
        // at 133, already past; it is set to 183 instead.
        if (now > due) due = now + period;
        lock.lock();
    }
}
