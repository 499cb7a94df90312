// Looks at or closes the top-level window with a given title on the display named by DISPLAY.
//   kestrune_window_probe state TITLE   prints "viewable", "unmapped" or "unviewable"
//   kestrune_window_probe close TITLE   asks it to close (WM_DELETE_WINDOW), as a window manager's close button does
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {
// Walks the window tree from the given window downwards, parent before children, and stops at the
// first exact title match. Starting at the root also reaches windows that a window manager has
// reparented into its frames, since those are no longer direct children of the root.
Window findByTitle(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool same = std::strcmp(name, title) == 0;
        XFree(name);
        if (same) return window;
    }
    // Xlib allocates the child list and may leave it null for a window without children, hence the
    // test before XFree.
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = findByTitle(display, children[i], title);
    if (children) XFree(children);
    return found;
}

// Returns the process exit status: 1 without any output if the attributes cannot be read,
// otherwise 0 after printing one word.
int printState(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return 1;
    // IsUnviewable is what remains after the two tests: the window itself is mapped, but some
    // ancestor is not.
    const char* state = attributes.map_state == IsViewable ? "viewable"
                        : attributes.map_state == IsUnmapped ? "unmapped"
                                                             : "unviewable";
    std::printf("%s\n", state);
    return 0;
}

// Sends the request and returns without waiting for the client, which may react later or not at
// all; a caller that needs the result has to look at the window again.
void askToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}
}  // namespace

int main(int argc, char** argv) {
    // The argument count is tested first, so argv[1] is not read when it is missing.
    if (argc != 3 || (std::strcmp(argv[1], "state") != 0 && std::strcmp(argv[1], "close") != 0)) {
        std::fprintf(stderr, "usage: kestrune_window_probe state|close TITLE\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "kestrune_window_probe: cannot open the display\n");
        return 1;
    }
    int status = 0;
    const Window window = findByTitle(display, DefaultRootWindow(display), argv[2]);
    if (!window) {
        std::fprintf(stderr, "kestrune_window_probe: no window titled \"%s\"\n", argv[2]);
        status = 1;
    } else if (std::strcmp(argv[1], "state") == 0) {
        status = printState(display, window);
    } else {
        askToClose(display, window);
    }
    XCloseDisplay(display);
    return status;
}
