#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillmet {

// The panel's three tabs, in the order of the picker's segments; the order
// also gives the direction of the slide between them.
enum class PanelTab { agents, journal, limits };

// Every tab, in picker order.
constexpr std::array<PanelTab, 3> allPanelTabs{PanelTab::agents, PanelTab::journal, PanelTab::limits};

// The stored form: "agents", "journal", "limits".
std::string_view panelTabRawValue(PanelTab tab);
// The tab of a stored form; nothing for any other text.
std::optional<PanelTab> panelTabFromRawValue(std::string_view raw);
// Its position in picker order (agents 0, journal 1, limits 2).
int panelTabIndex(PanelTab tab);
// The tab at a picker position; nothing outside 0…2.
std::optional<PanelTab> panelTabAt(int index);
// The segment's text: "Agents", or "Agents · 3" while requests or replies wait;
// "Journal" / "Activity"; "Limites" / "Usage".
std::string panelTabLabel(PanelTab tab, int waitingCount);
// What assistive technology calls the picker: "Onglets du panneau" / "Panel tabs".
std::string panelTabListName();

} // namespace quillmet
