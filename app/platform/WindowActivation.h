#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmet {

// What is known of the terminal an agent runs in, to bring it forward.
struct ActivationTarget {
    // Bundle identifiers to try, in order (the session's own, then the one of
    // its terminal program); may repeat or be empty.
    std::vector<std::string> bundleIdentifiers;
    // The agent's process: its terminal is one of its ancestors.
    std::optional<int32_t> pid;

    bool operator==(const ActivationTarget&) const = default;
};

// The desktop services under terminal focus. Main thread only; nothing here
// reports a failure.
class WindowActivation {
public:
    virtual ~WindowActivation() = default;

    // This desktop's own: the X11 window manager where there is one.
    static std::unique_ptr<WindowActivation> standard();

    // Compiles and runs an AppleScript; true only when it ran without error and
    // returned true. Desktops without AppleScript return false.
    virtual bool runAppleScript(const std::string& source) = 0;
    // Brings the target's terminal to the front when it is running; never
    // launches anything.
    virtual void activate(const ActivationTarget& target) = 0;
};

} // namespace quillmet
