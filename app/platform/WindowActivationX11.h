#pragma once

#include "WindowActivation.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// Terminal focus under an X11 window manager: no AppleScript; the terminal's
// window is raised through the window manager (EWMH _NET_ACTIVE_WINDOW). The
// window is found by process ancestry (the nearest ancestor of the agent that
// owns a window, by _NET_WM_PID), else by the window class that a candidate
// bundle identifier maps to. Without an X display it does nothing; under
// Wayland it reaches the windows of XWayland only (terminals running as
// native Wayland windows are not raised). Nothing is run through a shell or a
// helper program: the window manager is spoken to directly.
class X11WindowActivation : public WindowActivation {
public:
    // A top-level window as the window manager lists it.
    struct WindowInfo {
        unsigned long id = 0;
        std::optional<int32_t> pid;       // _NET_WM_PID
        std::vector<std::string> classes; // WM_CLASS: instance, then class

        bool operator==(const WindowInfo&) const = default;
    };

    bool runAppleScript(const std::string&) override { return false; }
    void activate(const ActivationTarget& target) override;

    // An X display to speak to: an X11 session, or XWayland under Wayland.
    static bool isX11Reachable();

    // The process and its ancestors, nearest first, without init (pid 1) and
    // the kernel's (pid 0); empty when the process is unknown.
    static std::vector<int32_t> processAncestry(int32_t pid, const std::filesystem::path& proc = "/proc");
    // The parent pid in one /proc/<pid>/stat line.
    static std::optional<int32_t> parentFromStat(std::string_view stat);
    // The window classes a bundle identifier's application has on this desktop
    // (the identifier itself is always one).
    static std::vector<std::string> windowClasses(const std::string& bundleIdentifier);
    // The window to raise among `frontFirst` (the stacking order, topmost
    // first): the topmost window of the nearest ancestor, else the topmost
    // window of the first candidate bundle identifier that has one.
    static std::optional<unsigned long> choose(const std::vector<WindowInfo>& frontFirst,
                                               const std::vector<int32_t>& ancestry,
                                               const std::vector<std::string>& bundleIdentifiers);
};

} // namespace quillmet
