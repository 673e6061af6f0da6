/*
 * Gives the desktop scenes their layouts, texts and motion as functions of film time. No clock or
 * state is kept, so frames can be asked for in any order and repeat exactly. The steps build on
 * one another: the timing curve shapes the critical envelope, the visible lines are filtered from
 * the full script, and the pointer's centre follows from its tip, which follows from the eased
 * travel.
 */
#include "DemoScene.h"

#include "Text.h"

#include <algorithm>
#include <cmath>

namespace quillmet {

double TimingCurve::operator()(double progress) const {
    // Also catches NaN. Returning the ends directly keeps them exactly 0 and 1.
    if (!(progress > 0)) return 0;
    if (progress >= 1) return 1;
    // x(s) is increasing for control points inside the unit square: bisection
    // finds s to the last bit, the same way on every run.
    const auto bezier = [](double s, double p1, double p2) {
        const double r = 1 - s;
        // The end points 0 and 1 remove the first Bézier term and leave s³ as the last. For
        // control points (0.45, 0) and (0.2, 1), s = 0.5 gives x = 0.36875 and y = 0.5, so a
        // progress of 0.36875 returns 0.5.
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    double low = 0, high = 1;
    for (int i = 0; i < 64; ++i) {
        const double middle = (low + high) / 2;
        if (bezier(middle, x1, x2) < progress)
            low = middle;
        else
            high = middle;
    }
    return bezier((low + high) / 2, y1, y2);
}

std::optional<DemoDesktop::Kind> DemoDesktop::kind(std::string_view name) {
    // Searching through name() keeps both directions in agreement. A new kind must be added to
    // this list as well as to the switch, or its name is not found.
    for (Kind kind : {Kind::permission, Kind::alerts, Kind::critical, Kind::journal, Kind::tour, Kind::away})
        if (DemoDesktop::name(kind) == name) return kind;
    return std::nullopt;
}

std::string DemoDesktop::name(Kind kind) {
    switch (kind) {
    case Kind::permission:
        return "permission";
    case Kind::alerts:
        return "alerts";
    case Kind::critical:
        return "critical";
    case Kind::journal:
        return "journal";
    case Kind::tour:
        return "tour";
    case Kind::away:
        return "away";
    }
    return {};
}

DemoDesktop::Layout DemoDesktop::layout(Kind kind) {
    switch (kind) {
    case Kind::journal:
    case Kind::tour:
        // Values are matched to Layout's fields by position, and several neighbours are bools, so
        // reordering the fields would compile and silently change the scenes.
        return {1280, 800, true, true, 640, 420, {-230, 190}, false, false, true, Application::panel, false};
    case Kind::permission:
        return {1024, 576, true, false, 640, 330, {0, 196}, false, false, false, Application::island, true};
    case Kind::alerts:
        return {1024, 576, true, true, 640, 330, {0, 196}, false, false, false, Application::island, false};
    case Kind::critical:
        return {1024, 576, true, true, 640, 330, {0, 196}, true, true, false, Application::island, false};
    case Kind::away:
        // Leaves the switch for the return below, where terminal is false and its size is
        // therefore zero.
        break;
    }
    return {1024, 576, false, false, 0, 0, {0, 0}, false, false, false, Application::awayOverlay, false};
}

double CriticalScript::envelope(double t) {
    // The film's own curve, cubic-bezier(0.45, 0, 0.2, 1).
    static constexpr TimingCurve curve{0.45, 0, 0.2, 1};
    if (t < 1.5 || t > 6.8) return 0;
    // Each ramp meets its neighbours without a jump: the curve is 0 at 1.5 s and 1 at 2.4 s, and
    // the fall from 5.9 s ends at 6.8 s. At 1.95 s the progress is 0.45 / 0.9 = 0.5.
    if (t < 2.4) return curve((t - 1.5) / 0.9);
    if (t < 5.9) return 1;
    return 1 - curve((t - 5.9) / 0.9);
}

std::vector<DemoTerminal::Line> DemoTerminal::lines(Script script, bool allowed) {
    // Every line starts at 0, so this script is complete from the first frame; allowed plays no
    // part in it.
    if (script == Script::working) {
        return {
            {1, 0, "Reading src/auth/session.ts", Ink::ink, Ink::green},
            {2, 0, "Update(src/auth/session.ts)", Ink::ink, Ink::green},
            {3, 0, "  ⎿  Updated with 24 additions and 9 removals", Ink::dim, std::nullopt},
            {4, 0, "Bash(npm test -- auth)", Ink::ink, Ink::green},
            {5, 0, "  ⎿  18 passed (1.4s)", Ink::dim, std::nullopt},
            {6, 0, "Moving the token refresh into its own helper…", Ink::ink, Ink::ink},
        };
    }
    std::vector<Line> result{
        {1, 1.5, "I'll run the test suite first, then push.", Ink::ink, Ink::ink},
        {2, 1.9, "Bash(npm test)", Ink::ink, Ink::green},
        {3, 2.3, "  ⎿  42 passed (3.1s)", Ink::dim, std::nullopt},
        {4, 2.7, "Bash(git push origin main)", Ink::ink, Ink::green},
    };
    if (allowed) {
        result.push_back({5, 2.8, "  ⎿  main -> main (a1c4f2e..9be71d0)", Ink::dim, std::nullopt});
        result.push_back({6, 5.4, "Pushed. The pricing page is live on main.", Ink::ink, Ink::ink});
    } else {
        result.push_back({7, 2.8, "  ⎿  Waiting for your answer in Quillmet…", Ink::amber, std::nullopt});
    }
    return result;
}

std::vector<DemoTerminal::Line> DemoTerminal::visibleLines(Script script, bool allowed, double t) {
    std::vector<Line> shown;
    // lines() builds a new vector on each call, so its texts can be moved out.
    for (auto& line : lines(script, allowed))
        if (line.at <= t) shown.push_back(std::move(line));
    return shown;
}

std::string DemoTerminal::prompt(Script script) {
    return script == Script::permission ? "Ship the pricing page and push it to main"
                                        : "Refactor the auth module and run the tests";
}

std::string DemoTerminal::typedPrompt(Script script, double t) {
    const std::string whole = prompt(script);
    // Typing lasts one second: at 0.8 s the fraction is 0.5, and 41 characters give 20.5, so 20
    // are shown.
    const double fraction = std::clamp(t - 0.3, 0.0, 1.0);
    const auto count =
        static_cast<size_t>(std::floor(static_cast<double>(Text::characterCount(whole)) * fraction));
    return Text::prefix(whole, count);
}

std::string DemoTerminal::shownPrompt(Script script, double t) {
    return script == Script::permission ? typedPrompt(script, t) : prompt(script);
}

bool DemoTerminal::caretVisible(Script script, double t) {
    if (!hasCaret(script, t)) return false;
    // The truncated value changes every 0.4 s and even values show the caret: 0.5 s gives 1,
    // hidden; 0.9 s gives 2, shown.
    return static_cast<long long>(std::trunc(2.5 * t)) % 2 == 0;
}

std::vector<AgentState> MockMenuBar::iconStates(const std::vector<AgentState>& orderedStates) {
    // The min keeps the end iterator inside a list shorter than four.
    return {orderedStates.begin(), orderedStates.begin() + std::min<size_t>(orderedStates.size(), 4)};
}

std::string MockMenuBar::badge(int waitingCount) {
    return waitingCount >= 1 ? std::to_string(waitingCount) : std::string();
}

double DemoCursor::travel(double t) {
    const double p = (t - 3.5) / 1.1;
    if (p <= 0) return 0;
    if (p > 1) return 1;
    if (p < 0.5) return 4 * p * p * p;
    const double rest = 2 - 2 * p;
    return 1 - rest * rest * rest / 2;
}

ScenePoint DemoCursor::tip(double t, ScenePoint press) {
    const double e = travel(t);
    return {from.x + (press.x - from.x) * e, from.y + (press.y - from.y) * e};
}

ScenePoint DemoCursor::center(double t, ScenePoint press) {
    const ScenePoint point = tip(t, press);
    // The offset is the arrow drawing's own: its tip is at (4, 2) in a frame centred on (12, 12).
    return {point.x + 8, point.y + 10};
}

double DemoCursor::opacity(double t) {
    if (t <= 6.4) return 1;
    // Gone after half a second: 0.5 at 6.65 s, 0 from 6.9 s.
    return std::max(0.0, 1 - 2 * (t - 6.4));
}

} // namespace quillmet
