/*
 * Runs the ring's three dates through CountdownRing whenever one is written, and keeps the
 * fraction and number that come out. The setters can be called in any order, since each one
 * recomputes from whatever is set so far.
 */
#include "CountdownRingQml.h"

#include "CountdownRing.h"
#include "Motion.h"

namespace quillmet {
namespace {

// An invalid time counts as the epoch, so the arithmetic always gets a defined date.
CountdownRing::Date date(const QDateTime& time) {
    return CountdownRing::Date(std::chrono::milliseconds(time.isValid() ? time.toMSecsSinceEpoch() : 0));
}

} // namespace

void CountdownRingQml::setStart(const QDateTime& start) {
    start_ = start;
    recompute();
}

void CountdownRingQml::setEnd(const QDateTime& end) {
    end_ = end;
    recompute();
}

void CountdownRingQml::setNow(const QDateTime& now) {
    now_ = now;
    recompute();
}

QString CountdownRingQml::help() const {
    return QString::fromStdString(CountdownRing::help(number_));
}

void CountdownRingQml::recompute() {
    // Until `now` is valid, `start` stands in for it, so the ring is read as at the moment of
    // receipt.
    const CountdownRing::Reading reading =
        CountdownRing::at(date(start_), date(end_), date(now_.isValid() ? now_ : start_), Motion::speed);
    fraction_ = reading.fraction;
    number_ = reading.number;
    emit changed();
}

} // namespace quillmet
