/*
 * Holds three dates and the two results worked out from them, so that QML bindings read stored
 * values and do no arithmetic. The properties share one signal, so writing one date makes QML read
 * them all again.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// CountdownRing's arithmetic for QML: the ring sets `start`, `end` and, every
// tick, `now`, and draws `fraction` and `number`.
class CountdownRingQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CountdownRingState)
    Q_PROPERTY(QDateTime start READ start WRITE setStart NOTIFY changed)
    Q_PROPERTY(QDateTime end READ end WRITE setEnd NOTIFY changed)
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(int number READ number NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
public:
    using QObject::QObject;

    QDateTime start() const { return start_; }
    void setStart(const QDateTime& start);
    QDateTime end() const { return end_; }
    void setEnd(const QDateTime& end);
    QDateTime now() const { return now_; }
    void setNow(const QDateTime& now);

    double fraction() const { return fraction_; }
    int number() const { return number_; }
    // Worded from number_ at each read, so it needs no field of its own.
    QString help() const;

signals:
    // Emitted on every date write, even when the results come out the same.
    void changed();

private:
    void recompute();

    QDateTime start_, end_, now_;
    // Written by recompute() only; both stay 0 until a date is first set.
    double fraction_ = 0;
    int number_ = 0;
};

} // namespace quillmet
