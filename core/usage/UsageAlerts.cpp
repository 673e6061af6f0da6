#include "UsageAlerts.h"

#include <algorithm>

namespace quillmet {
namespace {

// In floating seconds, so that two far-apart dates never overflow the clock's ticks.
double secondsSinceEpoch(UsageAlert::Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

} // namespace

std::vector<UsageAlert> UsageAlertDetector::alerts(const std::optional<UsageSnapshot>& previous,
                                                   const UsageSnapshot& current) {
    std::vector<UsageAlert> found;
    if (!previous || previous->provider != current.provider) return found;

    for (const auto& window : current.windows) {
        auto before = std::find_if(previous->windows.begin(), previous->windows.end(),
                                   [&](const UsageWindow& candidate) { return candidate.id == window.id; });
        if (before == previous->windows.end()) continue;

        double from = before->remainingPercent();
        double to = window.remainingPercent();
        std::optional<UsageAlert::Kind> kind;
        if (to >= from + regenerationJump) {
            // A reset time that barely moved means the provider recounted, not that the window restarted.
            bool sameWindow =
                before->resetsAt && window.resetsAt &&
                secondsSinceEpoch(*window.resetsAt) - secondsSinceEpoch(*before->resetsAt) <= 600;
            if (!sameWindow) kind = UsageAlert::Kind::regenerated;
        } else if (from >= criticalThreshold && to < criticalThreshold) {
            kind = UsageAlert::Kind::critical;
        } else if (from >= lowThreshold && to < lowThreshold) {
            kind = UsageAlert::Kind::low;
        }
        if (!kind) continue;

        found.push_back(
            UsageAlert{UUID::random(), *kind, current.provider, window.title, from, to, window.resetsAt});
    }
    return found;
}

} // namespace quillmet
