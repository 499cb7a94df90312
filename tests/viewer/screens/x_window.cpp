/*
 * Drives a window from a test by running a command-line tool for each step; a step succeeds when
 * runCommand returns 0. findWindow comes first: it polls for the title and hands back the id
 * string that the other window functions take. Closing is the exception, since that message goes
 * to the X server directly through Xlib.
 */
#include "x_window.h"

#include <chrono>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "child_process.h"

namespace {

// xdotool matches names as regular expressions; the title has parentheses.
std::string exactPattern(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        // Puts a backslash before each regex metacharacter: "View (3D)" becomes "^View \(3D\)$".
        // The anchors keep longer titles that contain this one from matching.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

bool run(const std::vector<std::string>& argv) {
    std::string output;
    return runCommand(argv, output) == 0;
}

}  // namespace

bool findWindow(const std::string& title, double timeoutSeconds, std::string& id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string output;
        if (runCommand({"xdotool", "search", "--name", exactPattern(title)}, output, 5.0) == 0) {
            // xdotool prints one id per line. With no newline, find gives npos and substr keeps
            // the whole output.
            id = output.substr(0, output.find('\n'));
            if (!id.empty()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

bool focusWindow(const std::string& id) { return run({"xdotool", "windowfocus", "--sync", id}); }

bool moveWindow(const std::string& id, int x, int y) {
    return run({"xdotool", "windowmove", "--sync", id, std::to_string(x), std::to_string(y)});
}

bool typeKey(char key) { return run({"xdotool", "type", "--delay", "0", std::string(1, key)}); }

bool dragMouse(const std::string& id, int button, int fromX, int fromY, int toX, int toY) {
    const std::string b = std::to_string(button);
    if (!run({"xdotool", "mousemove", "--window", id, std::to_string(fromX), std::to_string(fromY), "mousedown", b}))
        return false;
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing matters: i / steps alone would be 0 until the last step.
        // From 10 to 30 the x values run 12, 15, 17 and so on, and i = 8 lands exactly on 30.
        const int x = fromX + (toX - fromX) * i / steps, y = fromY + (toY - fromY) * i / steps;
        if (!run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y)})) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return run({"xdotool", "mouseup", b});
}

bool clickMouse(const std::string& id, int button, int count, int x, int y) {
    return run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y), "click", "--repeat",
                std::to_string(count), "--delay", "50", std::to_string(button)});
}

bool captureWindow(const std::string& id, const std::string& pngPath) {
    return run({"import", "-window", id, pngPath});
}

bool requestClose(const std::string& id) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    // The id must be decimal text, since stoul reads base 10 here and throws when there is no
    // number.
    event.xclient.window = static_cast<Window>(std::stoul(id));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window. A
    // nonzero status means the event was encoded, not that the window has closed.
    const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return sent != 0;
}
