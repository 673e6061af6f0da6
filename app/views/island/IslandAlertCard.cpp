/*
 * Turns one alert and the current working sessions into what a card shows, leaving the wording,
 * colours and rules to IslandUsageAlert. The alert is fixed at construction, so what rests on it
 * alone never changes. What rests on the sessions is worked out at each read, and setSessions()
 * announces when to read again.
 */
#include "IslandAlertCard.h"

#include "IslandUsageAlert.h"

namespace quillmet {

IslandAlertCard::IslandAlertCard(UsageAlert alert, int workingCount, std::string agentName, QObject* parent)
    : QObject(parent), alert_(std::move(alert)), workingCount_(workingCount),
      agentName_(std::move(agentName)) {}

void IslandAlertCard::setSessions(int workingCount, std::string agentName) {
    // The model calls this on its refreshes, changed or not; equal values stop here, so QML is not
    // made to re-read them.
    if (workingCount == workingCount_ && agentName == agentName_) return;
    workingCount_ = workingCount;
    agentName_ = std::move(agentName);
    emit sessionsChanged();
}

QString IslandAlertCard::alertID() const {
    return QString::fromStdString(alert_.id.uuidString());
}
QString IslandAlertCard::title() const {
    return QString::fromStdString(IslandUsageAlert::title(alert_));
}
QString IslandAlertCard::symbol() const {
    return QString::fromStdString(IslandUsageAlert::symbol(alert_.kind));
}
QColor IslandAlertCard::tileColor() const {
    return IslandUsageAlert::tileColor(alert_.kind);
}
bool IslandAlertCard::hasChoices() const {
    return IslandUsageAlert::hasChoices(alert_, workingCount_);
}

QString IslandAlertCard::question() const {
    return QString::fromStdString(IslandUsageAlert::question(agentName_, workingCount_));
}

// Follows hasChoices(), so it can change with the number of working sessions.
QString IslandAlertCard::tooltip() const {
    return QString::fromStdString(IslandUsageAlert::tooltip(hasChoices()));
}

QString IslandAlertCard::subtitle(const QDateTime& now) const {
    const auto date =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch()));
    return QString::fromStdString(IslandUsageAlert::subtitle(alert_, date));
}

// Takes the value from the caller, not from the alert, so the view can ask for values other than
// the alert's two ends.
int IslandAlertCard::number(double shown) const {
    return IslandUsageAlert::number(shown);
}
QColor IslandAlertCard::tint(double shown) const {
    return IslandUsageAlert::tintColor(shown);
}

} // namespace quillmet
