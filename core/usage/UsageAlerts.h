#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "UUID.h"
#include "Usage.h"

namespace quillmet {

// One alert about one window of one provider: running low, critical, or
// regenerated (its allowance came back).
struct UsageAlert {
    using Date = std::chrono::system_clock::time_point;

    enum class Kind { low, critical, regenerated };

    UUID id;
    Kind kind = Kind::low;
    UsageProvider provider = UsageProvider::claude;
    std::string windowTitle;  // the window's title in the new snapshot
    double fromRemaining = 0; // remaining percentage before
    double toRemaining = 0;   // remaining percentage now
    std::optional<Date> resetsAt;

    bool operator==(const UsageAlert&) const = default;
};

// Compares a provider's new snapshot with the one held before; remembers nothing.
class UsageAlertDetector {
public:
    UsageAlertDetector() = delete;

    // Percentage points of the remaining share.
    static constexpr double lowThreshold = 50.0;
    static constexpr double criticalThreshold = 20.0;
    static constexpr double regenerationJump = 20.0;

    // At most one alert per window of `current`, in its order; none on a first
    // fetch, for another provider, or for a window new in `current`.
    static std::vector<UsageAlert> alerts(const std::optional<UsageSnapshot>& previous,
                                          const UsageSnapshot& current);
};

} // namespace quillmet
