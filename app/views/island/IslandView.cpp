/*
 * Picks the one thing to show by testing the four inputs in priority order, returning its kind
 * with the id of the item chosen.
 */
#include "IslandView.h"

namespace quillmet {

IslandView::Mode IslandView::mode(const std::vector<PendingRequest>& pending,
                                  const std::optional<SessionStore::DecisionFeedback>& decision,
                                  const std::optional<SessionStore::ChoiceFeedback>& choice,
                                  const std::vector<UsageAlert>& alerts) {
    using Kind = Mode::Kind;
    // Only the front request counts: two pending requests plus a decision still give the first
    // request's id.
    if (!pending.empty()) return {Kind::request, pending.front().id};
    if (decision) return {Kind::confirmation, decision->id};
    if (choice) return {Kind::choice, choice->id};
    if (!alerts.empty()) return {Kind::usageAlert, alerts.front().id};
    return {};
}

} // namespace quillmet
