#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmet {

// A process told apart from any later one given the same id: its id and the
// time it started, in clock ticks after boot, as /proc/<pid>/stat gives them.
struct ProcessIdentity {
    int32_t pid = 0;
    uint64_t startTime = 0;

    // The running process.
    static ProcessIdentity self();
    // The process that has this id now; nothing when there is none or it has
    // ended (a zombie waiting for its parent counts as ended), with errno
    // ENOENT or ESRCH, or when its entry cannot be read, with errno saying why.
    static std::optional<ProcessIdentity> of(int32_t pid);

    // "PID STARTTIME", as the port file and the relay write it.
    std::string text() const;
    static std::optional<ProcessIdentity> parse(std::string_view text);

    bool operator==(const ProcessIdentity&) const = default;
};

} // namespace quillmet
