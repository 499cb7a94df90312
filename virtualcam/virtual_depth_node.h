#pragma once
// The virtual depth camera node: plays a recording at its frame rate, looping, from a
// producer thread, and serves the frames through OpenNI's depth generator interface.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <XnModuleCppInterface.h>

#include "frame_exchange.h"
#include "recording_source.h"
#include "state_callbacks.h"

class VirtualDepthNode : public virtual xn::ModuleDepthGenerator {
public:
    explicit VirtualDepthNode(RecordingSource source);
    ~VirtualDepthNode() override;

    // Production node
    XnStatus GetIntProperty(const XnChar* name, XnUInt64& value) const override;
    XnStatus GetRealProperty(const XnChar* name, XnDouble& value) const override;

    // Generator
    XnStatus StartGenerating() override;
    XnBool IsGenerating() override;
    void StopGenerating() override;
    XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                               XnCallbackHandle& callback) override;
    void UnregisterFromGenerationRunningChange(XnCallbackHandle callback) override;
    XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                        XnCallbackHandle& callback) override;
    void UnregisterFromNewDataAvailable(XnCallbackHandle callback) override;
    XnBool IsNewDataAvailable(XnUInt64& timestamp) override;
    XnStatus UpdateData() override;
    XnUInt32 GetDataSize() override;
    XnUInt64 GetTimestamp() override;
    XnUInt32 GetFrameID() override;

    // Map generator
    XnUInt32 GetSupportedMapOutputModesCount() override;
    XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override;
    XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override;
    XnStatus GetMapOutputMode(XnMapOutputMode& mode) override;
    XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                           XnCallbackHandle& callback) override;
    void UnregisterFromMapOutputModeChange(XnCallbackHandle callback) override;

    // Depth generator
    XnDepthPixel* GetDepthMap() override;
    XnDepthPixel GetDeviceMaxDepth() override;
    void GetFieldOfView(XnFieldOfView& fov) override;
    XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler handler, void* cookie,
                                         XnCallbackHandle& callback) override;
    void UnregisterFromFieldOfViewChange(XnCallbackHandle callback) override;

private:
    void produce();
    // Producer thread: frames decoded once are served again from memory, within a limit.
    bool takeDecoded(size_t index, cv::Mat& frame) const;
    void keepDecoded(size_t index, const cv::Mat& frame);
    uint64_t microsecondsSinceCreation(std::chrono::steady_clock::time_point t) const;

    const RecordingSource source_;
    const std::chrono::steady_clock::time_point epoch_;
    FrameExchange exchange_;
    StateCallbacks newData_;
    StateCallbacks generationRunning_;
    StateCallbacks outputModeChange_;
    StateCallbacks fieldOfViewChange_;

    std::mutex runMutex_;  // guards the two fields below and the thread's start and stop
    std::condition_variable runChanged_;
    bool stopRequested_ = false;
    std::thread producer_;

    size_t nextFrame_ = 0;           // producer thread only (and while it is stopped)
    bool reportedBadFrame_ = false;  // producer thread only
    std::vector<cv::Mat> decoded_;   // producer thread only; empty where not kept
    size_t decodedBytes_ = 0;        // producer thread only
};
