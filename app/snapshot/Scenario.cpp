/*
 * Turns a scenario name into a script and plays it on the stores. Starting a script applies its
 * set-up at once, then hands every timed action to the caller's scheduler, which later runs it
 * through the same `apply`. The player keeps its own copies of the sessions and of both requests,
 * so the request allowed later has the same id as the one shown.
 */
#include "Scenario.h"

#include "AgentSession.h"
#include "DemoData.h"
#include "SessionStore.h"
#include "UsageStore.h"

#include <algorithm>

namespace quillmet {
namespace {

using Kind = ScenarioAction::Kind;

ScenarioAction act(Kind kind, std::string value = {}) {
    return ScenarioAction{kind, std::move(value)};
}

TimedAction at(double time, Kind kind, std::string value = {}) {
    return TimedAction{time, act(kind, std::move(value))};
}

// Each call draws a new id, so the player builds its requests once and looks them up afterwards;
// building one again would give an id that the shown request does not have.
PendingRequest timelineRequest(std::string sessionID, ScenarioPlayer::Date now, int deadline) {
    return PendingRequest{UUID::random(),
                          std::move(sessionID),
                          "Bash",
                          "git push origin main",
                          now,
                          now + std::chrono::seconds(deadline)};
}

} // namespace

Scenario Scenario::named(std::string_view name) {
    Scenario scenario;
    const ScenarioAction empty = act(Kind::emptyPending);
    if (name == "scene-permission") {
        scenario.setUp = {empty};
        scenario.timeline = {at(2.8, Kind::showRequest, "R"), at(4.95, Kind::allowRequest, "R")};
    } else if (name == "scene-alerts") {
        scenario.setUp = {empty};
        scenario.alertDuration = 3.2;
        scenario.criticalAlertDuration = 5.0;
        scenario.timeline = {at(0.5, Kind::queueDemoAlerts)};
    } else if (name == "scene-critical") {
        scenario.setUp = {empty};
        // Far longer than the 5.5 film seconds between the alert and its dismissal, so at film
        // speed 1 the script takes the alert away, not its own duration.
        scenario.criticalAlertDuration = 60;
        scenario.timeline = {at(1.2, Kind::criticalAlert), at(6.7, Kind::dismiss)};
    } else if (name == "scene-journal") {
        scenario.setUp = {empty, act(Kind::tab, "journal")};
    } else if (name == "scene-tour") {
        scenario.setUp = {act(Kind::tab, "agents")};
        scenario.timeline = {at(2.0, Kind::tab, "journal"), at(4.2, Kind::tab, "limits")};
    } else if (name == "scene-away") {
        scenario.setUp = {empty};
        scenario.timeline = {at(1.2, Kind::showRequest, "R"), at(3.6, Kind::allowRequest, "R"),
                             at(6.8, Kind::criticalAlert), at(9.8, Kind::dismiss)};
    } else if (name == "island") {
        scenario.setUp = {empty};
        scenario.timeline = {at(0.6, Kind::showRequest, "R2"), at(3.0, Kind::allowRequest, "R2")};
    } else if (name == "alerts") {
        scenario.setUp = {empty};
        scenario.timeline = {at(0.5, Kind::queueDemoAlerts)};
    } else if (name == "tabs") {
        scenario.setUp = {act(Kind::tab, "agents")};
        scenario.timeline = {at(1.6, Kind::tab, "journal"), at(3.6, Kind::tab, "limits")};
    }
    // An unmatched name arrives here with empty lists and unset durations, so playing it changes
    // nothing.
    return scenario;
}

std::vector<TimedAction> Scenario::dueBetween(double from, double to) const {
    std::vector<TimedAction> due;
    // Open at `from` and closed at `to`, so back-to-back intervals return each action once. In
    // "scene-away", 1.2 to 3.6 yields only the allow at 3.6. An action at time 0 is missed when
    // `from` is 0.
    for (const TimedAction& action : timeline)
        if (action.at > from && action.at <= to) due.push_back(action);
    return due;
}

double Scenario::length() const {
    // Takes the maximum, so the timeline need not be sorted for this.
    double last = 0;
    for (const TimedAction& action : timeline)
        last = std::max(last, action.at);
    return last;
}

ScenarioPlayer::ScenarioPlayer(SessionStore& store, UsageStore& usage, ShowTab showTab, Date now)
    : store_(&store), usage_(&usage), showTab_(std::move(showTab)), r_(timelineRequest("demo-b", now, 62)),
      r2_(timelineRequest("demo-a", now, 60)) {
    // Copied at construction and put back by each showRequest, so the store must hold its demo
    // sessions before the player is made.
    for (const auto& [id, session] : store.sessions())
        sessions_.push_back(session);
}

const PendingRequest& ScenarioPlayer::request(std::string_view name) const {
    // Any name but "R2", the empty one included, gives the demo-b request.
    return name == "R2" ? r2_ : r_;
}

void ScenarioPlayer::apply(const ScenarioAction& action) {
    switch (action.kind) {
    case Kind::emptyPending: {
        // The store's current sessions and counts go back in as read; only the request list is
        // replaced, by an empty one.
        std::vector<AgentSession> current;
        for (const auto& [id, session] : store_->sessions())
            current.push_back(session);
        store_->injectDemo(current, {}, store_->stats());
        break;
    }
    case Kind::showRequest:
        // Uses the sessions saved at construction, not the current ones as emptyPending does.
        store_->injectDemo(sessions_, {request(action.value)}, store_->stats());
        break;
    case Kind::allowRequest:
        store_->resolve(request(action.value).id, SessionStore::Choice::allow, JournalEntry::Source::island,
                        true);
        break;
    case Kind::criticalAlert:
        // Dated when the action runs, not when the player was made.
        usage_->setAlerts({DemoData::alert(UsageAlert::Kind::critical, std::chrono::system_clock::now())});
        break;
    case Kind::queueDemoAlerts:
        usage_->enqueueDemoAlerts();
        break;
    case Kind::dismiss:
        usage_->dismissCurrentAlert();
        break;
    case Kind::tab:
        // Calling an empty std::function throws, so a player without a tab callback skips the
        // step.
        if (showTab_) showTab_(action.value);
        break;
    }
}

void ScenarioPlayer::start(const Scenario& scenario, double speed, const Schedule& schedule) {
    for (const ScenarioAction& action : scenario.setUp)
        apply(action);
    // These durations are static, so they hold for every usage store in the process; a script that
    // leaves them unset keeps the values already there.
    if (scenario.alertDuration) UsageStore::alertDuration = *scenario.alertDuration;
    if (scenario.criticalAlertDuration) UsageStore::criticalAlertDuration = *scenario.criticalAlertDuration;
    for (const TimedAction& timed : scenario.timeline) {
        // Copied into the closure because the scenario may be a temporary that is gone when the
        // action runs. The player itself is held by pointer and must outlive the schedule.
        const ScenarioAction action = timed.action;
        // At speed 0.5, an action at film second 2.8 runs 5.6 wall seconds from now.
        schedule(timed.at / speed, [this, action] { apply(action); });
    }
}

} // namespace quillmet
