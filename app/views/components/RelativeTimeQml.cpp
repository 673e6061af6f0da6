/*
 * Converts QML's dates and the resulting UTF-8 strings around calls to RelativeTime, which holds
 * all the phrase logic.
 */
#include "RelativeTimeQml.h"

#include "RelativeTime.h"

namespace quillmet {
namespace {

RelativeTime::Date toDate(const QDateTime& date) {
    // Milliseconds since the epoch name an instant, so the time zone a QDateTime carries has no
    // effect on the phrase.
    return RelativeTime::Date(std::chrono::milliseconds(date.toMSecsSinceEpoch()));
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

QString RelativeTimeQml::shortAgo(const QDateTime& date, const QDateTime& now) const {
    return text(RelativeTime::shortAgo(toDate(date), toDate(now)));
}

QString RelativeTimeQml::duration(double seconds) const {
    return text(RelativeTime::duration(seconds));
}

QString RelativeTimeQml::countdown(const QDateTime& date, const QDateTime& now) const {
    return text(RelativeTime::countdown(toDate(date), toDate(now)));
}

QString RelativeTimeQml::reset(const QDateTime& date, const QDateTime& now) const {
    return text(RelativeTime::reset(toDate(date), toDate(now)));
}

} // namespace quillmet
