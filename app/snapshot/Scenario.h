#pragma once

#include "AgentSession.h"
#include "PendingRequest.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

class SessionStore;
class UsageStore;

// One step of a scripted scenario, played on the two stores.
struct ScenarioAction {
    enum class Kind {
        emptyPending,    // the pending list emptied, session states left as they are
        showRequest,     // `value` "R" (demo-b) or "R2" (demo-a) becomes the only pending request
        allowRequest,    // that request allowed from the island, journalled and counted
        criticalAlert,   // the demo critical alert alone in the alert queue
        queueDemoAlerts, // the usage store's three demo alerts, shown in turn
        dismiss,         // the current alert dismissed
        tab,             // `value` written to "panelTab"
    };
    Kind kind;
    std::string value;
    bool operator==(const ScenarioAction&) const = default;
};

struct TimedAction {
    double at; // film seconds
    ScenarioAction action;
    bool operator==(const TimedAction&) const = default;
};

// The script of one scenario name: what happens at once, the alert durations
// it sets, and what happens later in film time.
struct Scenario {
    std::vector<ScenarioAction> setUp;
    std::optional<double> alertDuration;         // wall seconds
    std::optional<double> criticalAlertDuration; // wall seconds
    std::vector<TimedAction> timeline;

    // The script of a name; an unknown name, or none, has no step at all.
    static Scenario named(std::string_view name);

    // The actions due after film time `from` and up to `to` included, in order.
    std::vector<TimedAction> dueBetween(double from, double to) const;
    // The film time of the last action; 0 without a timeline.
    double length() const;
};

// Plays scenario actions on the stores. The two timeline requests are built
// once, with the sessions as they are, when the player is made.
class ScenarioPlayer {
public:
    using Date = std::chrono::system_clock::time_point;
    // Writes a tab's raw value where the panel reads it and shows it.
    using ShowTab = std::function<void(const std::string&)>;
    // Runs an action after that many wall seconds, on the main thread.
    using Schedule = std::function<void(double wallSeconds, std::function<void()>)>;

    ScenarioPlayer(SessionStore& store, UsageStore& usage, ShowTab showTab, Date now);

    void apply(const ScenarioAction& action);
    // Applies the set-up at once, sets the alert durations and schedules every
    // timed action t / speed wall seconds from now.
    void start(const Scenario& scenario, double speed, const Schedule& schedule);

    const PendingRequest& request(std::string_view name) const;

private:
    SessionStore* store_;
    UsageStore* usage_;
    ShowTab showTab_;
    std::vector<AgentSession> sessions_;
    PendingRequest r_;
    PendingRequest r2_;
};

} // namespace quillmet
