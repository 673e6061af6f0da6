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
};

} // namespace quillmet
