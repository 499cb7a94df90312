// The virtual camera module as any OpenNI program sees it, through OpenNI's C interface.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <XnOpenNI.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acquisition/openni_sandbox.h"

namespace fs = std::filesystem;

namespace {

// Holds one context, one depth node and one metadata buffer. create stops once the node exists,
// which suits tests of creation and properties; start goes on to set the mode and begin
// generating, which next relies on.
class VirtualCamera : public ::testing::Test {
protected:
    void TearDown() override {
        // Release runs in reverse order of creation, since the node belongs to the context. The
        // null checks cover tests that stop early or expect creation to fail. sandbox_ is
        // destroyed after TearDown, so it outlives the node.
        if (meta_ != nullptr) xnFreeDepthMetaData(meta_);
        if (node_ != nullptr) xnProductionNodeRelease(node_);
        if (context_ != nullptr) xnContextRelease(context_);
    }

    std::string recording(const std::string& name = "recording") const { return sandbox_.dir() + "/" + name; }

    XnStatus create(const std::string& source) {
        // The source is set before xnInit, so the choice is in place by the time OpenNI loads its
        // modules.
        OpenNISandbox::useDepthSource(source);
        // ASSERT_EQ cannot be used here because it returns without a value, hence the separate
        // null check.
        EXPECT_EQ(xnInit(&context_), XN_STATUS_OK);
        if (context_ == nullptr) return XN_STATUS_ERROR;
        return xnCreateDepthGenerator(context_, &node_, nullptr, nullptr);
    }

    void start(const std::string& source) {
        ASSERT_EQ(create(source), XN_STATUS_OK);
        XnMapOutputMode mode{640, 480, 30};
        ASSERT_EQ(xnSetMapOutputMode(node_, &mode), XN_STATUS_OK);
        ASSERT_EQ(xnStartGeneratingAll(context_), XN_STATUS_OK);
        meta_ = xnAllocateDepthMetaData();
    }

    // Waits for the next frame and gives its id, timestamp and pixels (a copy).
    void next(uint32_t& id, uint64_t& timestamp, cv::Mat& depth) {
        // Blocks until the node has new data. A fatal assertion leaves only this helper, so
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(xnWaitAndUpdateAll(context_), XN_STATUS_OK);
        xnGetDepthMetaData(node_, meta_);
        ASSERT_NE(meta_->pData, nullptr);
        ASSERT_EQ(meta_->pMap->Res.X, 640u);
        ASSERT_EQ(meta_->pMap->Res.Y, 480u);
        ASSERT_EQ(meta_->pMap->pOutput->nDataSize, 640u * 480u * 2u);
        id = meta_->pMap->pOutput->nFrameID;
        timestamp = meta_->pMap->pOutput->nTimestamp;
        // The inner Mat merely points at OpenNI's buffer, which a later update may change. clone
        // gives the caller pixels of its own.
        depth = cv::Mat(480, 640, CV_16UC1, const_cast<XnDepthPixel*>(meta_->pData)).clone();
    }

    // The infinity norm is the largest pixel difference, so 0 means that the images are identical.
    // Both must have the same size and type.
    static bool same(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF) == 0.0; }

    OpenNISandbox sandbox_;
    XnContext* context_ = nullptr;
    XnNodeHandle node_ = nullptr;
    XnDepthMetaData* meta_ = nullptr;
};

TEST_F(VirtualCamera, OffersNothingWithoutADepthSource) {
    OpenNISandbox::clearDepthSource();
    ASSERT_EQ(xnInit(&context_), XN_STATUS_OK);
    XnNodeInfoList* list = nullptr;
    // Listing the nodes and creating one directly are separate ways in, and both must report that
    // no node is present.
    EXPECT_EQ(xnEnumerateProductionTrees(context_, XN_NODE_TYPE_DEPTH, nullptr, &list, nullptr),
              XN_STATUS_NO_NODE_PRESENT);
    if (list != nullptr) xnNodeInfoListFree(list);
    EXPECT_EQ(xnCreateDepthGenerator(context_, &node_, nullptr, nullptr), XN_STATUS_NO_NODE_PRESENT);
    EXPECT_EQ(node_, nullptr);
}

TEST_F(VirtualCamera, ReportsTheRecordingsCameraConstants) {
    CameraInfo camera;
    camera.zpd = 118;
    camera.zpps = 0.1057;
    writeRecording(recording(), {patternFrame(0)}, camera);
    ASSERT_EQ(create(recording()), XN_STATUS_OK);
    XnUInt64 zpd = 0;
    XnDouble zpps = 0.0;
    EXPECT_EQ(xnGetIntProperty(node_, "ZPD", &zpd), XN_STATUS_OK);
    EXPECT_EQ(xnGetRealProperty(node_, "ZPPS", &zpps), XN_STATUS_OK);
    EXPECT_EQ(zpd, 118u);
    // Compared exactly, so the value must survive the trip through the recording without any
    // rounding.
    EXPECT_EQ(zpps, 0.1057);
    EXPECT_NE(xnGetIntProperty(node_, "NoSuchProperty", &zpd), XN_STATUS_OK);
    // ZPD is an integer property; asking for it as a real number must fail just as an unknown name
    // does.
    EXPECT_NE(xnGetRealProperty(node_, "ZPD", &zpps), XN_STATUS_OK);
}

struct ModeCase {
    XnUInt32 x, y, fps;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModeCase. Without it, failures would show the raw bytes of the struct.
void PrintTo(const ModeCase& m, std::ostream* os) { *os << m.x << 'x' << m.y << '@' << m.fps; }

class VirtualCameraModes : public VirtualCamera, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(VirtualCameraModes, AcceptsOnlyVgaAt30Fps) {
    writeRecording(recording(), {patternFrame(0)});
    ASSERT_EQ(create(recording()), XN_STATUS_OK);
    ASSERT_EQ(xnGetSupportedMapOutputModesCount(node_), 1u);
    // There is room for two modes although one is expected, so a second one would show up in
    // count. On input count is the capacity, on output the number filled in.
    XnMapOutputMode supported[2];
    XnUInt32 count = 2;
    ASSERT_EQ(xnGetSupportedMapOutputModes(node_, supported, &count), XN_STATUS_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(supported[0].nXRes, 640u);
    EXPECT_EQ(supported[0].nYRes, 480u);
    EXPECT_EQ(supported[0].nFPS, 30u);

    const ModeCase& c = GetParam();
    XnMapOutputMode mode{c.x, c.y, c.fps};
    const XnStatus status = xnSetMapOutputMode(node_, &mode);
    EXPECT_EQ(status == XN_STATUS_OK, c.accepted) << xnGetStatusString(status);
    // The same mode is expected after success and after refusal, so a rejected request must leave
    // the setting alone.
    XnMapOutputMode current{};
    ASSERT_EQ(xnGetMapOutputMode(node_, &current), XN_STATUS_OK);
    EXPECT_EQ(current.nXRes, 640u);
    EXPECT_EQ(current.nYRes, 480u);
    EXPECT_EQ(current.nFPS, 30u);
}

INSTANTIATE_TEST_SUITE_P(Modes, VirtualCameraModes,
                         ::testing::Values(ModeCase{640, 480, 30, true}, ModeCase{320, 240, 30, false},
                                           ModeCase{640, 480, 15, false}, ModeCase{640, 480, 60, false},
                                           ModeCase{1280, 1024, 30, false}, ModeCase{0, 0, 0, false}),
                         [](const auto& info) {
                             const ModeCase& m = info.param;
                             // Test names may hold only letters, digits and underscores, so "at"
                             // replaces "@": 640x480at30.
                             return std::to_string(m.x) + "x" + std::to_string(m.y) + "at" + std::to_string(m.fps);
                         });

// Recordings that must make node creation fail, with the status each must give.
struct BadRecording {
    // Also used as the test's name suffix, so it must be made of letters and digits.
    const char* what;
    // Gets the path where the recording belongs and prepares it there. A plain function pointer
    // suffices because the lambdas capture nothing.
    void (*make)(const std::string& dir);
    XnStatus status;
};

void PrintTo(const BadRecording& c, std::ostream* os) { *os << c.what; }

// Opening the stream empties an existing file, so this replaces what writeRecording left. The
// temporary closes the file at the end of the statement.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// What is missing gives the file-not-found status; what is there but cannot be used gives the
// corrupt-file status.
const BadRecording badRecordings[] = {
    {"NoDirectory", [](const std::string&) {}, XN_STATUS_OS_FILE_NOT_FOUND},
    {"NoCameraJson",
     [](const std::string& dir) {
         writeRecording(dir, {patternFrame(0)});
         fs::remove(dir + "/camera.json");
     },
     XN_STATUS_OS_FILE_NOT_FOUND},
    {"NoFrames", [](const std::string& dir) { writeRecording(dir, {}); }, XN_STATUS_OS_FILE_NOT_FOUND},
    {"CameraJsonNotJson",
     [](const std::string& dir) {
         writeRecording(dir, {patternFrame(0)});
         writeText(dir + "/camera.json", "{\"width\":640,");
     },
     XN_STATUS_CORRUPT_FILE},
    {"CameraJsonOfQvgaFrames",
     [](const std::string& dir) {
         // camera.json and the frame agree on 320 x 240 here, so the resolution itself must be
         // refused. In FirstFrameWrongSize the frame disagrees with the default camera instead.
         CameraInfo qvga;
         qvga.width = 320;
         qvga.height = 240;
         writeRecording(dir, {cv::Mat(240, 320, CV_16UC1, cv::Scalar(900))}, qvga);
     },
     XN_STATUS_CORRUPT_FILE},
    {"FirstFrameNotPng",
     [](const std::string& dir) {
         writeRecording(dir, {patternFrame(0)});
         writeText(dir + "/frame_000000.png", "not an image");
     },
     XN_STATUS_CORRUPT_FILE},
    {"FirstFrame8Bit", [](const std::string& dir) { writeRecording(dir, {cv::Mat(480, 640, CV_8UC1, cv::Scalar(9))}); },
     XN_STATUS_CORRUPT_FILE},
    {"FirstFrameWrongSize",
     [](const std::string& dir) { writeRecording(dir, {cv::Mat(240, 320, CV_16UC1, cv::Scalar(900))}); },
     XN_STATUS_CORRUPT_FILE},
};

class VirtualCameraBadRecording : public VirtualCamera, public ::testing::WithParamInterface<BadRecording> {};

TEST_P(VirtualCameraBadRecording, CreationFailsNamingTheRecording) {
    const BadRecording& bad = GetParam();
    // The recording is prepared before the capture starts, so the captured text comes from
    // creating the node.
    bad.make(recording());
    ::testing::internal::CaptureStderr();
    const XnStatus status = create(recording());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, bad.status) << bad.what << ": " << xnGetStatusString(status);
    EXPECT_EQ(node_, nullptr);
    EXPECT_THAT(said, ::testing::HasSubstr("kestrune virtual camera: " + recording())) << bad.what;
}

INSTANTIATE_TEST_SUITE_P(Recordings, VirtualCameraBadRecording, ::testing::ValuesIn(badRecordings), [](const auto& info) { return std::string(info.param.what); });

TEST_F(VirtualCamera, PlaysTheFramesInOrderPixelForPixelAndLoops) {
    const std::vector<cv::Mat> frames = {patternFrame(1), patternFrame(2), patternFrame(3)};
    writeRecording(recording(), frames);
    start(recording());
    uint32_t previousId = 0;
    uint64_t previousStamp = 0;
    // Eight reads of three frames force the playback to wrap. Ids start at 1, so id 4 gives (4 -
    // 1) % 3 = 0, the first frame again.
    for (int i = 0; i < 8; ++i) {
        uint32_t id = 0;
        uint64_t stamp = 0;
        cv::Mat depth;
        ASSERT_NO_FATAL_FAILURE(next(id, stamp, depth));
        ASSERT_GT(id, previousId);
        ASSERT_GT(stamp, previousStamp);
        // A delayed reader may miss frames, but the id says which frame it must be.
        EXPECT_TRUE(same(depth, frames[(id - 1) % frames.size()])) << "frame id " << id;
        previousId = id;
        previousStamp = stamp;
    }
    // The ids rise strictly from at least 1, so eight reads must reach 8 even if none was missed.
    EXPECT_GE(previousId, 8u);
}

TEST_F(VirtualCamera, SlowReaderGetsTheNewestFrame) {
    // Seven frames and a wait of eight keep the pictures apart: id 1 shows index 0, while id 9
    // shows (9 - 1) % 7 = 1. A stale first frame would therefore fail the pixel check.
    const std::vector<cv::Mat> frames = {patternFrame(1), patternFrame(2), patternFrame(3), patternFrame(4),
                                         patternFrame(5), patternFrame(6), patternFrame(7)};
    writeRecording(recording(), frames);
    start(recording());
    uint32_t first = 0, second = 0;
    uint64_t stamp = 0;
    cv::Mat depth;
    ASSERT_NO_FATAL_FAILURE(next(first, stamp, depth));
    // The reader sleeps until the producer's clock is eight frames on, however slowly it runs.
    const uint64_t period = 1000000 / CameraInfo{}.fps;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    XnUInt64 waiting = 0;
    // xnIsNewDataAvailable reports the timestamp of the waiting frame without taking it, so the
    // node's current data stays as it was. The deadline ends the loop if the producer stalls.
    while (!(xnIsNewDataAvailable(node_, &waiting) && waiting >= stamp + 8 * period) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(waiting, stamp + 8 * period) << "the producer stopped";
    const uint64_t newestBeforeRead = waiting;
    ASSERT_NO_FATAL_FAILURE(next(second, stamp, depth));
    // The producer keeps running between the last poll and the read, so a still newer frame is
    // acceptable.
    EXPECT_GE(stamp, newestBeforeRead) << "an older frame than the newest waiting one was delivered";
    EXPECT_GE(second, first + 3) << "frames produced while the reader slept were not skipped";
    EXPECT_TRUE(same(depth, frames[(second - 1) % frames.size()]));
}

TEST_F(VirtualCamera, KeepsPlayingAfterGenerationIsStoppedAndRestarted) {
    const std::vector<cv::Mat> frames = {patternFrame(1), patternFrame(2)};
    writeRecording(recording(), frames);
    start(recording());
    uint32_t before = 0, after = 0;
    uint64_t stamp = 0;
    cv::Mat depth;
    ASSERT_NO_FATAL_FAILURE(next(before, stamp, depth));
    ASSERT_EQ(xnStopGeneratingAll(context_), XN_STATUS_OK);
    EXPECT_FALSE(xnIsGenerating(node_));
    ASSERT_EQ(xnStartGeneratingAll(context_), XN_STATUS_OK);
    EXPECT_TRUE(xnIsGenerating(node_));
    ASSERT_NO_FATAL_FAILURE(next(after, stamp, depth));
    // The numbering must carry on across the stop instead of starting again at 1, and the picture
    // must still follow from the id.
    EXPECT_GT(after, before);
    EXPECT_TRUE(same(depth, frames[(after - 1) % frames.size()]));
}

TEST_F(VirtualCamera, ReleasingWhileFramesFlowStopsCleanly) {
    writeRecording(recording(), {patternFrame(1), patternFrame(2)});
    OpenNISandbox::useDepthSource(recording());
    // Even rounds release right after the start, perhaps before a frame has arrived; odd rounds
    // first wait for one. Local handles are used because the fixture's members are not released
    // until TearDown.
    for (int round = 0; round < 4; ++round) {
        XnContext* context = nullptr;
        XnNodeHandle node = nullptr;
        ASSERT_EQ(xnInit(&context), XN_STATUS_OK);
        ASSERT_EQ(xnCreateDepthGenerator(context, &node, nullptr, nullptr), XN_STATUS_OK);
        ASSERT_EQ(xnStartGeneratingAll(context), XN_STATUS_OK);
        if (round % 2 == 1) {
            EXPECT_EQ(xnWaitAndUpdateAll(context), XN_STATUS_OK);
        }
        xnProductionNodeRelease(node);
        xnContextRelease(context);
    }
}

TEST_F(VirtualCamera, DropsAnUnreadableLaterFrameAndSaysSoOnce) {
    const std::vector<cv::Mat> frames = {patternFrame(1), patternFrame(2), patternFrame(3)};
    writeRecording(recording(), frames);
    // The second file is damaged and the first left intact, since an unreadable first frame would
    // make creation fail.
    writeText(recording() + "/frame_000001.png", "truncated");
    ::testing::internal::CaptureStderr();
    start(recording());
    int seen[3] = {0, 0, 0};
    // Two good frames remain per loop, so seven reads go round more than three times if none is
    // missed. The damaged file is thus met repeatedly, yet it may be reported just once.
    for (int i = 0; i < 7; ++i) {
        uint32_t id = 0;
        uint64_t stamp = 0;
        cv::Mat depth;
        ASSERT_NO_FATAL_FAILURE(next(id, stamp, depth));
        // Compares with the frames in memory, so seen[1] would count the picture that the damaged
        // file held before. The sum of 7 below shows that no blank or broken picture came through.
        for (int f = 0; f < 3; ++f) seen[f] += same(depth, frames[f]) ? 1 : 0;
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(seen[0] + seen[2], 7) << "every frame delivered is a recorded one";
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[2], 0);
    const std::string dropped = "frame_000001.png";
    EXPECT_THAT(said, ::testing::HasSubstr(dropped));
    // The first and last positions coincide only if the name occurs once; the check above has
    // already ruled out that it is absent.
    EXPECT_EQ(said.find(dropped), said.rfind(dropped)) << said;
}

}  // namespace
