/*
 * Vets an .oni recording by playing it to its end in a forked child, then hands out the depth
 * frames of an accepted one in this process. The child sends its verdict through a pipe as one
 * CheckAnswer, while the parent waits up to a deadline, kills a child that gave none, and reaps
 * it. Check and reader open the file through the same openOniPlayback. The frame count found by
 * the check later tells OniFrameReader::next where the recording ends, so the order is check,
 * open, then next until it returns false.
 */
#include "acquisition/oni_recording.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "acquisition/point_cloud.h"

namespace {

// The child's answer: the summary and a reason, in one write of a fixed size.
struct CheckAnswer {
    bool ok = false;
    // The struct crosses the pipe as raw bytes, so its members must stay plain values: a
    // std::string here would arrive as a pointer into the child's memory.
    OniSummary summary;
    // A longer reason is cut to 399 characters, which leaves room for the closing zero.
    char reason[400] = {};
};

// A file that takes longer than this to play through at full speed is refused.
constexpr auto checkTimeLimit = std::chrono::minutes(5);

std::string statusText(XnStatus status) { return xnGetStatusString(status); }

// A depth map of exactly the cloud's size.
bool isCloudSized(const xn::DepthMetaData& metaData) {
    return metaData.Data() != nullptr && metaData.XRes() == static_cast<XnUInt32>(cloudCols) &&
           metaData.YRes() == static_cast<XnUInt32>(cloudRows) &&
           metaData.DataSize() >= static_cast<XnUInt32>(cloudCols * cloudRows) * sizeof(XnDepthPixel);
}

// The result is false in every case, so a caller can set the reason and leave in one return
// statement.
bool fail(std::string& reason, const std::string& path, const std::string& why) {
    reason = path + ": " + why;
    return false;
}

// The depth node of the recording opened on `context`.
bool findDepthNode(xn::Context& context, const std::string& path, xn::DepthGenerator& depth, std::string& reason) {
    // Looked up into a local first, so the caller's node stays as it was when the recording has
    // none.
    xn::DepthGenerator found;
    const XnStatus status = context.FindExistingNode(XN_NODE_TYPE_DEPTH, found);
    if (status != XN_STATUS_OK) return fail(reason, path, "no depth node in the recording");
    depth = found;
    return true;
}

// Plays the whole file in this process; run only in the child.
bool playThrough(const std::string& path, OniSummary& summary, std::string& reason) {
    xn::Context context;
    XnStatus status = context.Init();
    if (status != XN_STATUS_OK) return fail(reason, path, "OpenNI cannot start: " + statusText(status));
    xn::Player player;
    xn::DepthGenerator depth;
    if (!openOniPlayback(context, path, false, player, depth, reason)) return false;
    // Without this the check would last as long as the recording itself, and a long one would run
    // into checkTimeLimit.
    player.SetPlaybackSpeed(XN_PLAYBACK_SPEED_FASTEST);

    XnMapOutputMode mode{};
    depth.GetMapOutputMode(mode);
    summary.width = mode.nXRes;
    summary.height = mode.nYRes;
    summary.fps = mode.nFPS;
    if (mode.nXRes != static_cast<XnUInt32>(cloudCols) || mode.nYRes != static_cast<XnUInt32>(cloudRows))
        return fail(reason, path,
                    "depth of " + std::to_string(mode.nXRes) + "x" + std::to_string(mode.nYRes) +
                        " pixels, 640x480 needed");
    summary.hasConstants = recordedConstants(depth, summary.zpd, summary.zpps);

    // The count the file declares is the yardstick for the loop below; a file declaring 0 frames
    // is refused before anything plays.
    XnUInt32 declared = 0;
    status = player.GetNumFrames(depth.GetName(), declared);
    if (status != XN_STATUS_OK || declared == 0) return fail(reason, path, "no depth frames");
    status = context.StartGeneratingAll();
    if (status != XN_STATUS_OK) return fail(reason, path, "cannot play: " + statusText(status));

    xn::DepthMetaData metaData;
    uint32_t played = 0;
    while ((status = context.WaitOneUpdateAll(depth)) == XN_STATUS_OK) {
        depth.GetMetaData(metaData);
        if (!isCloudSized(metaData))
            return fail(reason, path, "depth frame " + std::to_string(played) + " is not a 640x480 map");
        ++played;
        // Stops a player that runs past the declared count. With 100 declared, the 101st frame
        // ends the loop with status still OK, and the comparison below then refuses the file as
        // 101 is not 100.
        if (played > declared) break;
    }
    // End of file is the normal way out of the loop, since playback was opened without repeat;
    // another error status means that the frame numbered `played`, counting from 0, could not be
    // read.
    if (status != XN_STATUS_OK && status != XN_STATUS_EOF)
        return fail(reason, path, "damaged at depth frame " + std::to_string(played) + ": " + statusText(status));
    if (played != declared)
        return fail(reason, path,
                    "damaged: " + std::to_string(played) + " of " + std::to_string(declared) + " depth frames play");
    summary.frames = played;
    return true;
}

[[noreturn]] void answerAndExit(int fd, const std::string& path) {
    // A crash in OpenNI must end this child by its signal, whatever handlers the parent set.
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) signal(sig, SIG_DFL);
    const int devNull = open("/dev/null", O_WRONLY);
    // Whatever is printed during the play would otherwise mix with the parent's output, as the
    // child inherits its descriptors.
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
    }
    CheckAnswer answer;
    std::string reason;
    answer.ok = playThrough(path, answer.summary, reason);
    // The array starts zeroed and the copy stops one byte short, so the text stays terminated even
    // when cut.
    std::strncpy(answer.reason, reason.c_str(), sizeof answer.reason - 1);
    const ssize_t written = write(fd, &answer, sizeof answer);
    // _exit skips the exit handlers and the flushing of stdio buffers that fork copied from the
    // parent; a plain exit could run them a second time and print pending output twice.
    _exit(written == static_cast<ssize_t>(sizeof answer) ? 0 : 1);
}

// Reads the child's answer, waiting at most until `deadline`.
bool readAnswer(int fd, CheckAnswer& answer, std::chrono::steady_clock::time_point deadline) {
    char* into = reinterpret_cast<char*>(&answer);
    size_t got = 0;
    // A read may return only part of the struct, so the loop goes on until all its bytes are in,
    // checking the deadline on each round.
    while (got < sizeof answer) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // Waits one second at most per round, which also keeps the value within int; the top of
        // the loop then measures the remaining time afresh.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) return false;
        // A timeout or an interrupted poll is no failure: both go back to the deadline check.
        if (ready <= 0) continue;
        const ssize_t n = read(fd, into + got, sizeof answer - got);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means that the write end is closed, so the child ended before its answer was
        // complete.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// A path that does not exist passes as long as its ending fits, which leaves the "no such file"
// reason to the later check.
bool isOniFile(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ending = path.substr(path.size() - 4);
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
    std::error_code ec;
    return ending == ".oni" && !std::filesystem::is_directory(path, ec);
}

// Both properties are read into locals first, so the outputs change together or not at all.
bool recordedConstants(xn::DepthGenerator& depth, uint64_t& zpd, double& zpps) {
    XnUInt64 distance = 0;
    XnDouble pixelSize = 0.0;
    if (depth.GetIntProperty("ZPD", distance) != XN_STATUS_OK ||
        depth.GetRealProperty("ZPPS", pixelSize) != XN_STATUS_OK)
        return false;
    zpd = distance;
    zpps = pixelSize;
    return true;
}

bool openOniPlayback(xn::Context& context, const std::string& path, bool repeat, xn::Player& player,
                     xn::DepthGenerator& depth, std::string& reason) {
    xn::Player opened;
    const XnStatus status = context.OpenFileRecording(path.c_str(), opened);
    if (status != XN_STATUS_OK) {
        // The file is looked at only after OpenNI refused it, to choose between a missing file and
        // an unreadable one as the reason.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) return fail(reason, path, "no such file");
        return fail(reason, path, "not a readable .oni recording (" + statusText(status) + ")");
    }
    if (!findDepthNode(context, path, depth, reason)) return false;
    opened.SetRepeat(repeat ? TRUE : FALSE);
    // Assigned last, so a failure above leaves the caller's player untouched.
    player = opened;
    return true;
}

bool checkOniFile(const std::string& path, OniSummary& summary, std::string& reason) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return fail(reason, path, "no such file");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return fail(reason, path, "cannot check: no pipe");
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return fail(reason, path, "cannot check: no child process");
    }
    if (child == 0) {
        close(fds[0]);
        answerAndExit(fds[1], path);
    }
    // The parent must drop its own write end, or the pipe would never report its end when the
    // child dies and readAnswer would sit out the full limit.
    close(fds[1]);
    CheckAnswer answer;
    const auto deadline = std::chrono::steady_clock::now() + checkTimeLimit;
    const bool answered = readAnswer(fds[0], answer, deadline);
    close(fds[0]);
    // Taken before the kill and the wait, whose own duration could otherwise push a crashed child
    // past the deadline and give it the wrong reason.
    const bool late = !answered && std::chrono::steady_clock::now() >= deadline;
    if (!answered) kill(child, SIGKILL);
    int status = 0;
    // Collects the child on every path so that no zombie stays behind; the verdict comes from the
    // answer, not from this status.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (late) return fail(reason, path, "damaged recording (OpenNI's player does not finish it)");
    // Ended by a signal or before answering: OpenNI's player crashed or gave up on the file.
    if (!answered) return fail(reason, path, "damaged recording (OpenNI's player fails on it)");
    answer.reason[sizeof answer.reason - 1] = '\0';
    if (!answer.ok) {
        reason = answer.reason;
        return false;
    }
    // The caller's summary is written only for an accepted file.
    summary = answer.summary;
    return true;
}

bool OniFrameReader::open(const std::string& path, std::string& reason) {
    OniSummary summary;
    return checkOniFile(path, summary, reason) && openChecked(path, summary, reason);
}

bool OniFrameReader::openChecked(const std::string& path, const OniSummary& summary, std::string& reason) {
    summary_ = summary;
    XnStatus status = context_.Init();
    if (status != XN_STATUS_OK) return fail(reason, path, "OpenNI cannot start: " + statusText(status));
    if (!openOniPlayback(context_, path, false, player_, depth_, reason)) return false;
    player_.SetPlaybackSpeed(XN_PLAYBACK_SPEED_FASTEST);
    status = context_.StartGeneratingAll();
    if (status != XN_STATUS_OK) return fail(reason, path, "cannot play: " + statusText(status));
    path_ = path;
    read_ = 0;
    return true;
}

bool OniFrameReader::next(cv::Mat& depth, std::string& reason) {
    // The normal end leaves `reason` untouched, so a caller that starts with an empty reason can
    // tell it from a failure.
    if (read_ >= summary_.frames) return false;
    const XnStatus status = context_.WaitOneUpdateAll(depth_);
    if (status != XN_STATUS_OK)
        return fail(reason, path_, "depth frame " + std::to_string(read_) + ": " + statusText(status));
    xn::DepthMetaData metaData;
    depth_.GetMetaData(metaData);
    if (!isCloudSized(metaData))
        return fail(reason, path_, "depth frame " + std::to_string(read_) + " is not a 640x480 map");
    // Wraps OpenNI's own buffer without copying; the const_cast is there because cv::Mat takes a
    // non-const pointer, and the map is only read.
    const cv::Mat map(cloudRows, cloudCols, CV_16UC1, const_cast<XnDepthPixel*>(metaData.Data()),
                      metaData.XRes() * sizeof(XnDepthPixel));
    // The copy gives the caller pixels that stay valid when the next update replaces the node's
    // data.
    map.copyTo(depth);
    ++read_;
    return true;
}
