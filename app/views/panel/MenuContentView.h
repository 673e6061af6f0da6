#pragma once

#include "PanelTab.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmet {

class UserDefaults;

// The root of the menu-bar panel: which of its elements show, the selected
// tab with its stored value and the direction of the slide between tabs. The
// view itself is MenuContentView.qml; MenuContentViewModel hands it the stores.
class MenuContentView {
public:
    MenuContentView() = delete;

    // The edge from which the next tab's content enters.
    enum class Edge { leading, trailing };

    // The user default that keeps the selected tab across launches.
    static constexpr const char* tabKey = "panelTab";
    // The panel's column: 384 pt wide with 12 pt around and between its tiles.
    static constexpr double width = 384;
    static constexpr double padding = 12;
    static constexpr double spacing = 12;

    // "journal" and "limits" are those tabs; any other text, or none, is the
    // agents tab. The stored text itself is never rewritten by reading it.
    static PanelTab tab(const std::optional<std::string>& raw);
    static PanelTab tab(const UserDefaults& defaults);
    // Picking `to` while `from` shows: a tab further left enters from the
    // leading edge, any other (the same tab included) from the trailing edge.
    static Edge slideEdge(PanelTab from, PanelTab to);
    // Remembers the tab; the stored text is the tab's raw value.
    static void store(UserDefaults& defaults, PanelTab tab);

    // The settings pane is open at start only for a snapshot of it: snapshot
    // mode with "--settings".
    static bool initialShowSettings(const std::vector<std::string>& arguments);
    // The invitation to connect Claude Code shows while its hooks are missing,
    // unless the settings are open.
    static bool showsSetupNotice(bool hooksInstalled, bool showSettings) {
        return !hooksInstalled && !showSettings;
    }
    // The red notice of a stopped hook server.
    static std::string serverNotice(const std::string& error);
    // Where a scrolled view of `viewHeight` over `contentHeight` of content
    // stands (its offset from the top) once the stretch from `top` to `bottom`
    // is brought into it, `margin` clear of its edges where there is room:
    // unchanged when already in view, else the least move that shows it, its
    // top first when it is taller than the view; never past either end.
    static double revealOffset(double top, double bottom, double offset, double viewHeight,
                               double contentHeight, double margin);
    // The panel's red notice: the stopped server's, then the settings file's,
    // one per line; empty when there is neither.
    static std::string notice(const std::optional<std::string>& serverError,
                              const std::optional<std::string>& settingsNotice);
};

} // namespace quillmet
