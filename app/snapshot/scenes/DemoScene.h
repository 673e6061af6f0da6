#pragma once

#include "AgentSession.h"
#include "DemoClock.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// A timing curve: the cubic Bézier from (0, 0) to (1, 1) through two control
// points, read as y where x equals the progress (CSS cubic-bezier). The
// progress is held between 0 and 1 first.
struct TimingCurve {
    double x1, y1, x2, y2;
    double operator()(double progress) const;
};

// A point in a scene's own coordinates, in points, y downward.
struct ScenePoint {
    double x = 0, y = 0;
    friend bool operator==(const ScenePoint&, const ScenePoint&) = default;
};

// The scripted desktop scenes: which layers each kind shows and where. The
// views draw exactly this.
class DemoDesktop {
public:
    DemoDesktop() = delete;

    enum class Kind { permission, alerts, critical, journal, tour, away };
    enum class Application { island, panel, awayOverlay };

    // "permission", "alerts", …; nothing for another name.
    static std::optional<Kind> kind(std::string_view name);
    static std::string name(Kind kind);

    struct Layout {
        double width, height; // the scene, points
        bool terminal;        // false: the away overlay draws everything
        bool workingScript;   // else the permission script
        double terminalWidth, terminalHeight;
        ScenePoint terminalOffset; // from the terminal's top-centre place
        bool terminalBlurred;      // by CriticalScript::blur
        bool zoomed;               // the whole desktop by CriticalScript::zoom, anchor top centre
        bool highlighted;          // the status item is drawn pressed
        Application application;
        bool cursor;
    };
    static Layout layout(Kind kind);
    // The panel scenes place the panel against the top-right corner: this far
    // below the top edge (under the menu bar) and from the right edge.
    static constexpr double panelTop = 22;
    static constexpr double panelRight = 120;

    // The permission request counts as granted for the terminal once film
    // time is past 4.6 s and nothing is pending any more.
    static bool terminalAllowed(double t, bool pendingEmpty) { return t > 4.6 && pendingEmpty; }

    // The front application of the work desktop's menu bar.
    static constexpr std::string_view menuBarApp = "Terminal";
    static std::vector<std::string> menuBarMenus() { return {"Shell", "Edit", "View", "Window", "Help"}; }
};

// The critical scene's zoom into the island and blur of the terminal behind it.
class CriticalScript {
public:
    CriticalScript() = delete;

    // 0 outside 1.5…6.8 s, rising over 0.9 s, 1 from 2.4 s, falling from 5.9 s.
    static double envelope(double t);
    // 1 to 1.45.
    static double zoom(double t) { return 1 + 0.45 * envelope(t); }
    // 0 to 3 points.
    static double blur(double t) { return 3 * envelope(t); }
};

// The agent's terminal window of the desktop scenes: fixed English texts.
class DemoTerminal {
public:
    DemoTerminal() = delete;

    enum class Script { permission, working };
    // The terminal's four colours, chosen by the caller.
    enum class Ink { dim, ink, green, amber };

    struct Line {
        int id;
        double at; // film seconds from which the line shows
        std::string text;
        Ink color;
        std::optional<Ink> bullet; // none for a continuation line
        friend bool operator==(const Line&, const Line&) = default;
    };

    static constexpr std::string_view title = "landing-site — claude";

    // The script's lines in display order.
    static std::vector<Line> lines(Script script, bool allowed);
    // The lines whose time has come.
    static std::vector<Line> visibleLines(Script script, bool allowed, double t);

    static std::string prompt(Script script);
    // The permission prompt as typed so far: evenly from 0.3 s to 1.3 s.
    static std::string typedPrompt(Script script, double t);
    // What the prompt row shows: the typed part, or the whole working prompt.
    static std::string shownPrompt(Script script, double t);
    // The caret is drawn at all (permission script, before 1.4 s).
    static bool hasCaret(Script script, double t) { return script == Script::permission && t < 1.4; }
    // The caret is drawn and in its visible half of the 0.8 s blink.
    static bool caretVisible(Script script, double t);
};

// The fake macOS menu bar's status item, from the live session store.
class MockMenuBar {
public:
    MockMenuBar() = delete;

    // The clock text at the right end.
    static constexpr std::string_view clock = "Tue 9:41";
    // The states the status icon draws: the first four ordered sessions'.
    static std::vector<AgentState> iconStates(const std::vector<AgentState>& orderedStates);
    // The waiting count beside the icon; empty when none is waiting.
    static std::string badge(int waitingCount);
};

// The pointer of the permission scene: travels to the island's Allow button
// from 3.5 s to 4.6 s, presses it, fades out from 6.4 s.
class DemoCursor {
public:
    DemoCursor() = delete;

    static constexpr double side = 24; // the arrow's frame, points
    static constexpr ScenePoint from{840, 470};
    // Where the Allow button is drawn when its place is not known: the path's
    // end, where the arrow's tip presses.
    static constexpr ScenePoint pressPoint{656, 176};

    // The eased travel, 0 at the start point and 1 at the end point.
    static double travel(double t);
    // The arrow's tip: from `from` to `press` as the travel goes.
    static ScenePoint tip(double t, ScenePoint press = pressPoint);
    // The arrow image's centre in scene coordinates, 8 right of and 10 below the tip.
    static ScenePoint center(double t, ScenePoint press = pressPoint);
    static double scale(double t) { return t > 4.75 && t < 4.95 ? 0.85 : 1.0; }
    static double opacity(double t);
};

} // namespace quillmet
