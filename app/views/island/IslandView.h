#pragma once

#include "PendingRequest.h"
#include "SessionStore.h"
#include "UUID.h"
#include "UsageAlerts.h"

#include <optional>
#include <vector>

namespace quillmet {

// What the island shows, one thing at a time. The view itself is IslandView.qml;
// these are the decisions it draws from.
class IslandView {
public:
    IslandView() = delete;

    static constexpr double width = 480;
    static constexpr double height = 260;
    // The mode spring; every change of mode animates under it.
    static constexpr double springResponse = 0.42;

    struct Mode {
        // In priority order: a waiting request always wins, usage alerts wait
        // behind the request and both confirmations.
        enum class Kind { request, confirmation, choice, usageAlert, hidden };
        Kind kind = Kind::hidden;
        UUID id; // of the request, the feedback or the alert; nil when hidden

        bool operator==(const Mode&) const = default;
    };

    static Mode mode(const std::vector<PendingRequest>& pending,
                     const std::optional<SessionStore::DecisionFeedback>& decision,
                     const std::optional<SessionStore::ChoiceFeedback>& choice,
                     const std::vector<UsageAlert>& alerts);

    // The extra top padding of every card: the camera housing's height, if any.
    static double topInset(bool hasNotch, double notchHeight) { return hasNotch ? notchHeight : 0; }
};

} // namespace quillmet
