// The viewer as a person sees it: the Java host with the viewer on a synthetic recording, in a
// private Xvfb, driven with xdotool and checked on screenshots (kept in <build>/test-artifacts/viewer).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "child_process.h"
#include "expected_view.h"
#include "host_process.h"
#include "screenshot_analysis.h"
#include "service/config_file.h"
#include "x_window.h"
#include "xvfb_server.h"

namespace fs = std::filesystem;

namespace {

const char* const windowTitle = "Velmora (press h for list of available commands)";
const char* const configPath = "models/forest.cfg";
// One person looking a little to the side, so the direction cylinder shows beside the head.
const std::vector<std::string> recordingRecipe = {"--frames", "90", "--seed", "31", "--pose", "0,-30,1100,0,30,0"};
constexpr int windowSide = 800;

std::string buildDir() {
    const char* dir = std::getenv("KESTRUNE_BUILD_DIR");
    return dir ? dir : "build";
}

bool onPath(const char* tool) {
    std::string output;
    return runCommand({"sh", "-c", std::string("command -v ") + tool}, output) == 0;
}

// Generates the recording once for all test processes, under a lock.
bool ensureRecording(const fs::path& dir, std::string& error) {
    fs::create_directories(dir.parent_path());
    const int lock = open((dir.string() + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        error = "cannot lock " + dir.string();
        return false;
    }
    std::string recipe;
    for (const std::string& part : recordingRecipe) recipe += part + " ";
    const fs::path recipeFile = dir.string() + ".recipe";
    std::ifstream existing(recipeFile);
    std::string existingRecipe;
    std::getline(existing, existingRecipe);
    bool ok = fs::exists(dir / "camera.json") && existingRecipe == recipe;
    if (!ok) {
        fs::remove_all(dir);
        std::vector<std::string> argv = {buildDir() + "/bin/kestrune-synth", "--out", dir.string()};
        argv.insert(argv.end(), recordingRecipe.begin(), recordingRecipe.end());
        std::string output;
        ok = runCommand(argv, output, 240.0) == 0;
        if (ok) std::ofstream(recipeFile) << recipe << "\n";
        else error = "kestrune-synth failed";
    }
    flock(lock, LOCK_UN);
    close(lock);
    return ok;
}

// The first head of a poll line with heads: centre and unit direction.
bool parseHead(const std::string& line, Vector3f& centre, Vector3f& direction) {
    const nlohmann::json poll = nlohmann::json::parse(line, nullptr, false);
    if (poll.is_discarded() || !poll.is_object() || !poll.contains("heads") || !poll["heads"].is_array() ||
        poll["heads"].empty())
        return false;
    const nlohmann::json& head = poll["heads"][0];
    if (!head.is_array() || head.size() != 6) return false;
    for (const nlohmann::json& value : head)
        if (!value.is_number()) return false;
    for (int i = 0; i < 3; ++i) {
        centre[i] = head[i].get<float>();
        direction[i] = head[i + 3].get<float>();
    }
    return true;
}

class ViewerScreens : public testing::Test {
protected:
    void SetUp() override {
        const std::string host = buildDir() + "/bin/kestrune-host";
        if (!fs::exists(host) || !fs::exists(buildDir() + "/bin/kestrune-synth") || !fs::exists(configPath))
            GTEST_SKIP() << "needs the host, the synth tool and " << configPath;
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (!onPath(tool)) GTEST_SKIP() << "needs " << tool;

        artifacts_ = fs::path(buildDir()) / "test-artifacts" / "viewer";
        const fs::path recording = artifacts_ / "recording";
        std::string error;
        ASSERT_TRUE(ensureRecording(recording, error)) << error;
        std::ifstream config(configPath);
        readConfigValues(config, params_);
        ASSERT_TRUE(frameOnRecording(recording.string(), params_.maxDistance, expectedCamera_, error)) << error;
        expectedCamera_.viewport = {0, 0, windowSide, windowSide};

        ASSERT_TRUE(xvfb_.start(1024, 1024)) << "Xvfb did not start";
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        name_ = testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(host_.start({host, "--config", configPath, "--viewer", "--seconds", "300", "--rate", "5"},
                                {"DISPLAY=" + xvfb_.display(), "KESTRUNE_DEPTH_SOURCE=" + fs::absolute(recording).string()},
                                (artifacts_ / (name_ + "-host.err")).string()));
        ASSERT_TRUE(findWindow(windowTitle, 60.0, window_)) << "no viewer window";
        // Without a window manager GLUT's window sits at (-1, -1), one pixel off the screen.
        ASSERT_TRUE(moveWindow(window_, 0, 0));
        ASSERT_TRUE(focusWindow(window_));
        size_t line = 0;
        Vector3f centre{}, direction{};
        ASSERT_TRUE(host_.waitForLine([&](const std::string& l) { return parseHead(l, centre, direction); }, 0, 90.0,
                                      line))
            << "the host published no head";
    }

    void TearDown() override {
        if (!name_.empty()) {
            std::ofstream log(artifacts_ / (name_ + "-host.out"));
            for (const std::string& l : host_.lines()) log << l << "\n";
        }
    }

    // A screenshot of the viewer, saved as <name>-<label>.png.
    cv::Mat screenshot(const std::string& label) {
        const fs::path path = artifacts_ / (name_ + "-" + label + ".png");
        if (!captureWindow(window_, path.string())) return {};
        return cv::imread(path.string(), cv::IMREAD_COLOR);
    }

    // Screenshots until one passes `check` (a change shows from the next frame on, which may be
    // slow under a sanitizer); the last one fails the test with the check's message.
    cv::Mat screenshotPassing(const std::string& label,
                              const std::function<testing::AssertionResult(const cv::Mat&)>& check) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const cv::Mat image = screenshot(label);
            const bool full = image.cols == windowSide && image.rows == windowSide;
            const testing::AssertionResult result = full ? check(image) : testing::AssertionFailure() << "no screenshot";
            if (result || std::chrono::steady_clock::now() > deadline) {
                EXPECT_TRUE(result) << label;
                return image;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    // Types `key` and waits for the host to print `reply`.
    testing::AssertionResult pressAndExpect(char key, const std::string& reply) {
        const size_t from = host_.lineCount();
        if (!typeKey(key)) return testing::AssertionFailure() << "xdotool could not type '" << key << "'";
        size_t found = 0;
        if (!host_.waitForLine([&](const std::string& l) { return l == reply; }, from, 30.0, found))
            return testing::AssertionFailure() << "no \"" << reply << "\" after '" << key << "'";
        return testing::AssertionSuccess();
    }

    // Pans `point` onto the view axis with right drags, then wheels in to about `distance` mm
    // from it, applying the same events to expectedCamera_.
    void bringIntoView(const Vector3f& point, float distance) {
        const float step = expectedCamera_.radius / 500.0f;  // mm per pixel and per zoom step
        const Vector3f eye = transformPoint(expectedCamera_.transform, point);
        int dx = static_cast<int>(std::lround(-eye[0] / step)), dy = static_cast<int>(std::lround(eye[1] / step));
        const int middle = windowSide / 2, reach = windowSide / 2 - 20;
        while (dx != 0 || dy != 0) {
            const int sx = std::clamp(dx, -reach, reach), sy = std::clamp(dy, -reach, reach);
            ASSERT_TRUE(dragMouse(window_, 3, middle, middle, middle + sx, middle + sy));
            beginDrag(expectedCamera_, middle, windowSide - middle, DragMode::Pan);
            drag(expectedCamera_, middle + sx, windowSide - (middle + sy));
            dx -= sx;
            dy -= sy;
        }
        // A wheel notch arrives as a press and a release: 40 steps.
        const float depth = -transformPoint(expectedCamera_.transform, point)[2];
        const int notches = static_cast<int>((depth - distance) / (40.0f * step));
        if (notches <= 0) return;
        ASSERT_TRUE(clickMouse(window_, 4, notches, middle, middle));
        zoom(expectedCamera_, 40 * notches);
    }

    // The direction cylinder shows where the latest published pose puts it. The sphere sits at
    // the head centre, inside the head's own points, so the cylinder is what can be seen.
    testing::AssertionResult cylinderAtTheHead(const cv::Mat& image) {
        Vector3f centre{}, direction{};
        if (!latestHead(centre, direction)) return testing::AssertionFailure() << "no published head";
        for (float t : {100.0f, 140.0f}) {
            const Vector3f along{centre[0] + t * direction[0], centre[1] + t * direction[1],
                                 centre[2] + t * direction[2]};
            const cv::Point2d at = projectOnScreen(expectedCamera_, along, windowSide, windowSide);
            if (!colourNear(image, SceneColour::Green, at, 5))
                return testing::AssertionFailure() << "no green " << t << " mm along the face direction, at " << at;
        }
        return testing::AssertionSuccess();
    }

    // The head of the last poll that had one.
    bool latestHead(Vector3f& centre, Vector3f& direction) {
        const std::vector<std::string> lines = host_.lines();
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (parseHead(*line, centre, direction)) return true;
        return false;
    }

    XvfbServer xvfb_;
    HostProcess host_;
    fs::path artifacts_;
    std::string name_, window_;
    TrackerParams params_;            // as the host reads them
    TrackballCamera expectedCamera_;  // follows every mouse event sent to the viewer
};

// Passes when `count` of the screenshot's colours compares to `limit` as `relation` says.
template <typename Count, typename Relation>
std::function<testing::AssertionResult(const cv::Mat&)> countIs(const char* what, Count count, Relation relation,
                                                                int limit) {
    return [=](const cv::Mat& image) {
        const int n = count(countColours(image));
        if (relation(n, limit)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << what << ": " << n << " pixels against " << limit;
    };
}

int greenPixels(const ColourCounts& c) { return c.green; }
int votePixels(const ColourCounts& c) { return c.blue + c.red; }  // clustered votes are red

std::function<testing::AssertionResult(const cv::Mat&)> differsFrom(const cv::Mat& before, double share) {
    return [=](const cv::Mat& image) {
        const double changed = changedShare(before, image);
        if (changed > share) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "only " << changed << " of the pixels changed";
    };
}

TEST_F(ViewerScreens, ShowsTheCloudAndTheHeadOnWhite) {
    const cv::Mat image = screenshotPassing("scene", [&](const cv::Mat& i) { return cylinderAtTheHead(i); });
    const ColourCounts counts = countColours(image);
    EXPECT_GT(counts.white, counts.total() / 10) << "white background";
    EXPECT_GT(counts.cloud, counts.total() / 50) << "light-blue cloud";
    EXPECT_GT(counts.green, 30) << "head sphere and cylinder";
    EXPECT_EQ(votePixels(counts), 0) << "votes are off at start";
}

TEST_F(ViewerScreens, KeysPrintTheirRepliesAndReachTheTracker) {
    {
        const size_t from = host_.lineCount();
        ASSERT_TRUE(typeKey('h'));
        size_t found = 0;
        EXPECT_TRUE(host_.waitForLine([](const std::string& l) { return l == "Available commands:"; }, from, 30.0,
                                      found));
        EXPECT_TRUE(host_.waitForLine([](const std::string& l) { return l == "\t '/' : decrease head threshold "; },
                                      found, 30.0, found));
    }
    ASSERT_TRUE(pressAndExpect('s', "toggled votes 1"));
    // Votes are spheres of 2 and 3 mm: seen from close to the head.
    Vector3f centre{}, direction{};
    ASSERT_TRUE(latestHead(centre, direction));
    bringIntoView(centre, 350.0f);
    // Once the head shows where the moved camera puts it, the view has settled.
    const cv::Mat votes = screenshotPassing("votes", [&](const cv::Mat& image) {
        const testing::AssertionResult placed = cylinderAtTheHead(image);
        return placed ? countIs("votes", votePixels, std::greater<>(), 50)(image) : placed;
    });
    const int votesAtStart = votePixels(countColours(votes));

    const int stride = params_.stride;
    for (int s = stride + 1; s <= stride + 7; ++s) ASSERT_TRUE(pressAndExpect('+', "stride : " + std::to_string(s)));
    screenshotPassing("votes-wider-stride", countIs("votes", votePixels, std::less<>(), votesAtStart * 3 / 4));
    for (int s = stride + 6; s >= stride; --s) ASSERT_TRUE(pressAndExpect('-', "stride : " + std::to_string(s)));
    ASSERT_TRUE(pressAndExpect('s', "toggled votes 0"));

    // Below zero no cluster counts as a head, so none is drawn; back at the start it returns.
    const int threshold = params_.headThreshold;
    int lowered = threshold;
    while (lowered >= 0) {
        lowered -= 20;
        ASSERT_TRUE(pressAndExpect('/', "head threshold : " + std::to_string(lowered)));
    }
    screenshotPassing("threshold-below-zero", countIs("head", greenPixels, std::equal_to<>(), 0));
    while (lowered < threshold) {
        lowered += 20;
        ASSERT_TRUE(pressAndExpect('*', "head threshold : " + std::to_string(lowered)));
    }
    const cv::Mat points = screenshotPassing("threshold-back", countIs("head", greenPixels, std::greater<>(), 30));

    ASSERT_TRUE(pressAndExpect('t', "toggled triangles 1"));
    screenshotPassing("mesh", differsFrom(points, 0.01));
    // Upper case is no command: the only reply after 'S' and 't' is that of 't'.
    const size_t from = host_.lineCount();
    ASSERT_TRUE(typeKey('S'));
    ASSERT_TRUE(pressAndExpect('t', "toggled triangles 0"));
    const std::vector<std::string> lines = host_.lines();
    std::vector<std::string> replies;
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("{", 0) != 0) replies.push_back(lines[i]);
    EXPECT_EQ(replies, std::vector<std::string>{"toggled triangles 0"});
}

TEST_F(ViewerScreens, DragsAndTheWheelMoveTheView) {
    const cv::Mat start = screenshotPassing("start", [&](const cv::Mat& i) { return cylinderAtTheHead(i); });
    ASSERT_TRUE(dragMouse(window_, 1, 400, 400, 520, 340));
    const cv::Mat rotated = screenshotPassing("rotated", differsFrom(start, 0.05));
    ASSERT_TRUE(dragMouse(window_, 3, 400, 400, 300, 450));
    const cv::Mat panned = screenshotPassing("panned", differsFrom(rotated, 0.05));
    ASSERT_TRUE(clickMouse(window_, 4, 5, 400, 400));
    const int whiteBefore = countColours(panned).white;
    screenshotPassing("zoomed", [&](const cv::Mat& image) {
        const testing::AssertionResult changed = differsFrom(panned, 0.05)(image);
        if (!changed) return changed;
        if (countColours(image).white < whiteBefore) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "zooming in should fill more of the window";
    });
}

TEST_F(ViewerScreens, PanAndZoomPutTheHeadWhereTheCameraSays) {
    Vector3f centre{}, direction{};
    ASSERT_TRUE(latestHead(centre, direction));
    bringIntoView(centre, 500.0f);
    const cv::Mat image = screenshotPassing("head-close-up", [&](const cv::Mat& i) { return cylinderAtTheHead(i); });
    EXPECT_GT(countColours(image).green, 500) << "a close head fills more of the window";
}

TEST_F(ViewerScreens, ClosingTheWindowEndsTheHostWithStatusZero) {
    ASSERT_TRUE(requestClose(window_));
    int status = -1;
    ASSERT_TRUE(host_.waitForExit(30.0, status)) << "the host still runs";
    EXPECT_EQ(status, 0);
}

}  // namespace
