#include "PanelTab.h"

#include "L10n.h"

namespace quillmet {

std::string_view panelTabRawValue(PanelTab tab) {
    switch (tab) {
    case PanelTab::agents:
        return "agents";
    case PanelTab::journal:
        return "journal";
    case PanelTab::limits:
        return "limits";
    }
    return "agents";
}

std::optional<PanelTab> panelTabFromRawValue(std::string_view raw) {
    // Searching through panelTabRawValue keeps both directions on one spelling; matching is exact,
    // so "Agents" finds nothing.
    for (PanelTab tab : allPanelTabs) {
        if (panelTabRawValue(tab) == raw) return tab;
    }
    return std::nullopt;
}

int panelTabIndex(PanelTab tab) {
    return static_cast<int>(tab);
}

std::optional<PanelTab> panelTabAt(int index) {
    // The negative check comes first because -1 cast to size_t would be a huge index.
    if (index < 0 || index >= static_cast<int>(allPanelTabs.size())) return std::nullopt;
    return allPanelTabs[static_cast<size_t>(index)];
}

std::string panelTabLabel(PanelTab tab, int waitingCount) {
    switch (tab) {
    case PanelTab::agents:
        return waitingCount < 1 ? "Agents" : "Agents · " + std::to_string(waitingCount);
    case PanelTab::journal:
        return tr("Journal", "Activity");
    case PanelTab::limits:
        return tr("Limites", "Usage");
    }
    return {};
}

std::string panelTabListName() {
    return tr("Onglets du panneau", "Panel tabs");
}

} // namespace quillmet
