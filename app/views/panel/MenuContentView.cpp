#include "MenuContentView.h"

#include "L10n.h"
#include "Snapshot.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace quillmet {

PanelTab MenuContentView::tab(const std::optional<std::string>& raw) {
    // An empty optional equals neither text, so a missing value falls through to the agents tab
    // without a test of its own.
    if (raw == "journal") return PanelTab::journal;
    if (raw == "limits") return PanelTab::limits;
    return PanelTab::agents;
}

PanelTab MenuContentView::tab(const UserDefaults& defaults) {
    const std::optional<QString> raw = defaults.stringValue(QString::fromLatin1(tabKey));
    return tab(raw ? std::optional<std::string>(raw->toStdString()) : std::nullopt);
}

MenuContentView::Edge MenuContentView::slideEdge(PanelTab from, PanelTab to) {
    // From index 2 to 1 gives leading; from 1 to 2, or 1 to 1, gives trailing.
    return panelTabIndex(to) < panelTabIndex(from) ? Edge::leading : Edge::trailing;
}

void MenuContentView::store(UserDefaults& defaults, PanelTab tab) {
    defaults.setValue(QString::fromLatin1(tabKey), QString::fromUtf8(panelTabRawValue(tab)));
}

bool MenuContentView::initialShowSettings(const std::vector<std::string>& arguments) {
    return Snapshot::isActive(arguments) &&
           std::find(arguments.begin(), arguments.end(), "--settings") != arguments.end();
}

std::string MenuContentView::serverNotice(const std::string& error) {
    return tr("Serveur local arrêté. ", "Local server stopped. ") + error;
}

double MenuContentView::revealOffset(double top, double bottom, double offset, double viewHeight,
                                     double contentHeight, double margin) {
    const double end = std::max(0.0, contentHeight - viewHeight);
    double wanted = offset;
    const bool inView = top >= offset && bottom <= offset + viewHeight;
    if (!inView) {
        if (bottom - top + 2 * margin > viewHeight || top < offset)
            wanted = top - margin;
        else
            wanted = bottom + margin - viewHeight;
    }
    return std::clamp(wanted, 0.0, end);
}

std::string MenuContentView::notice(const std::optional<std::string>& serverError,
                                    const std::optional<std::string>& settingsNotice) {
    std::string text = serverError ? serverNotice(*serverError) : std::string();
    if (settingsNotice) text += (text.empty() ? "" : "\n") + *settingsNotice;
    return text;
}

} // namespace quillmet
