#include "CountdownRing.h"

#include "L10n.h"

#include <algorithm>
#include <cmath>

namespace quillmet {
namespace {

double secondsBetween(CountdownRing::Date from, CountdownRing::Date to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

CountdownRing::Reading CountdownRing::at(Date start, Date end, Date now, double speed) {
    Reading reading;
    reading.total = std::max(1.0, secondsBetween(start, end));
    // The ring's own clock runs at the animation speed from the request's arrival.
    const double elapsed = secondsBetween(start, now) * speed;
    const double clock = std::isfinite(elapsed) ? elapsed : 0;
    reading.remaining = std::max(0.0, secondsBetween(start, end) - clock);
    reading.fraction = std::min(1.0, reading.remaining / reading.total);
    // The countdown never shows more than a day; the cap keeps the conversion defined.
    reading.number = static_cast<int>(std::ceil(std::min(reading.remaining, 1e9)));
    return reading;
}

std::string CountdownRing::help(int seconds) {
    const std::string n = std::to_string(seconds);
    return tr("Rendu au terminal dans " + n + " s", "Back to the terminal in " + n + "s");
}

} // namespace quillmet
