#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// The limits tab's fixed wording and looks for QML: Limits.paceText(Limits.Fast),
// Limits.markLetters(Limits.Codex), … Providers and paces are given by the
// enumerations below; a value out of range gives an empty text.
class LimitsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Limits)
    QML_SINGLETON
public:
    // In the order of quillmet::UsageProvider.
    enum Provider { Claude, Codex, Cursor, Grok };
    Q_ENUM(Provider)
    // In the order of quillmet::Pace; NoPace for a window without a time fraction.
    enum PaceValue { NoPace = -1, OnPace, Ahead, Fast, Exhausted };
    Q_ENUM(PaceValue)
    // In the order of quillmet::MeterTint: Theme.crit, Theme.warn, Theme.gauge.
    enum Tint { Crit, Warn, Gauge };
    Q_ENUM(Tint)
    // In the order of quillmet::PaceBadge::Look.
    enum BadgeLook { Plain, OrangeCapsule, RedCapsule };
    Q_ENUM(BadgeLook)

    using QObject::QObject;

    Q_INVOKABLE QString hint() const;

    Q_INVOKABLE QString paceText(int pace) const;
    Q_INVOKABLE int paceLook(int pace) const;

    Q_INVOKABLE QString markLetters(int provider) const;
    Q_INVOKABLE double markLetterSize(int provider) const;
    Q_INVOKABLE QColor markTop(int provider) const;
    Q_INVOKABLE QColor markBottom(int provider) const;

    // The shimmer's opacity at a JavaScript time (milliseconds since 1970).
    Q_INVOKABLE double shimmerOpacity(double epochMilliseconds) const;
};

} // namespace quillmet
