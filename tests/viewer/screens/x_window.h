#pragma once
// Finding, driving, capturing and closing a window on the current DISPLAY (xdotool, ImageMagick).

#include <string>

// The id of the first window titled `title`, waiting up to `timeoutSeconds`.
bool findWindow(const std::string& title, double timeoutSeconds, std::string& id);
bool focusWindow(const std::string& id);
bool moveWindow(const std::string& id, int x, int y);
// Types one character through XTEST into the focused window.
bool typeKey(char key);
// Presses `button` at window position `from`, moves in steps to `to`, releases.
bool dragMouse(const std::string& id, int button, int fromX, int fromY, int toX, int toY);
// Clicks `button` (4 wheel up, 5 wheel down) `count` times at the window position.
bool clickMouse(const std::string& id, int button, int count, int x, int y);
bool captureWindow(const std::string& id, const std::string& pngPath);
// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
bool requestClose(const std::string& id);
