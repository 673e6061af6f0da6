#pragma once

#include "UsageAlerts.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>

namespace quillmet {

// One usage alert as its island card shows it. Each alert gets a card of its
// own; the working sessions it speaks of (their count, the first one's agent,
// hence the choices, the question and the tooltip) follow the session store
// while the alert is on screen, and stay as they were once it leaves.
class IslandAlertCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by IslandModel.alertCard()")
    Q_PROPERTY(QString alertID READ alertID CONSTANT)
    Q_PROPERTY(bool critical READ critical CONSTANT)
    Q_PROPERTY(bool regenerated READ regenerated CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QColor tileColor READ tileColor CONSTANT)
    Q_PROPERTY(double fromRemaining READ fromRemaining CONSTANT)
    Q_PROPERTY(double toRemaining READ toRemaining CONSTANT)
    Q_PROPERTY(bool hasChoices READ hasChoices NOTIFY sessionsChanged)
    Q_PROPERTY(QString question READ question NOTIFY sessionsChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY sessionsChanged)
    Q_PROPERTY(int workingCount READ workingCount NOTIFY sessionsChanged)
    Q_PROPERTY(QString agentName READ agentName NOTIFY sessionsChanged)
public:
    IslandAlertCard(UsageAlert alert, int workingCount, std::string agentName, QObject* parent = nullptr);

    const UsageAlert& alert() const { return alert_; }
    // The working sessions as the store has them now.
    void setSessions(int workingCount, std::string agentName);

    QString alertID() const;
    bool critical() const { return alert_.kind == UsageAlert::Kind::critical; }
    bool regenerated() const { return alert_.kind == UsageAlert::Kind::regenerated; }
    QString title() const;
    QString symbol() const;
    QColor tileColor() const;
    double fromRemaining() const { return alert_.fromRemaining; }
    double toRemaining() const { return alert_.toRemaining; }
    bool hasChoices() const;
    QString question() const;
    QString tooltip() const;
    int workingCount() const { return workingCount_; }
    QString agentName() const { return QString::fromStdString(agentName_); }

    // Worded for the given moment (the card rewords it every 30 s).
    Q_INVOKABLE QString subtitle(const QDateTime& now) const;
    Q_INVOKABLE int number(double shown) const;
    Q_INVOKABLE QColor tint(double shown) const;

signals:
    void sessionsChanged();

private:
    UsageAlert alert_;
    int workingCount_;
    std::string agentName_;
};

} // namespace quillmet
