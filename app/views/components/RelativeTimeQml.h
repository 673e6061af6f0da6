/*
 * Declares a stateless QML singleton. The caller passes the current time, so a binding refreshes
 * its phrase only when the date or time it passes changes.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// RelativeTime for QML; JavaScript dates arrive as QDateTime.
class RelativeTimeQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RelativeTime)
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QString shortAgo(const QDateTime& date, const QDateTime& now) const;
    // Takes seconds, whereas subtracting JavaScript dates gives milliseconds.
    Q_INVOKABLE QString duration(double seconds) const;
    Q_INVOKABLE QString countdown(const QDateTime& date, const QDateTime& now) const;
    Q_INVOKABLE QString reset(const QDateTime& date, const QDateTime& now) const;
};

} // namespace quillmet
