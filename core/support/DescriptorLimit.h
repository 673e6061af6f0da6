#pragma once

#include <cstdint>

namespace quillmet {

// The process's limit on open descriptors. Each held permission request keeps
// its connection open, and desktops commonly start programs with a soft limit
// of 1024: raised at start to the hard limit (at most `ceiling`), a thousand
// held requests still leave room for everything else.
class DescriptorLimit {
public:
    DescriptorLimit() = delete;

    static constexpr uint64_t ceiling = 65536;

    // The soft limit now.
    static uint64_t current();
    // Raises the soft limit towards the hard one; never lowers it. The limit
    // in force afterwards.
    static uint64_t raise();

    // Enough room in the descriptor table for a burst of held requests.
    static constexpr uint64_t tableSize = 4096;
    // Grows the process's descriptor table to hold `count` descriptors (within
    // the limit) now, while the process has one thread: each time a process
    // of several threads outgrows its table the system waits for all of them
    // (tens of milliseconds), which a burst of connections would otherwise
    // meet at 256, 512, 1024 and 2048 open descriptors. The size it holds.
    static uint64_t growTable(uint64_t count = tableSize);
};

} // namespace quillmet
