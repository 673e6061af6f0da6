#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

namespace quillmet {

// The short time phrases of the views: how long ago, how long running, how much
// is left, and when a usage window resets. Callers pass the current time, so
// every phrase depends only on its arguments, the language and the time zone.
// Dates are written in the process locale and the current default time zone.
class RelativeTime {
public:
    using Date = std::chrono::system_clock::time_point;

    RelativeTime() = delete;

    // How long ago `date` was: "à l'instant" / "just now", "il y a 5 s" / "5s ago", …
    static std::string shortAgo(Date date, Date now);
    // An elapsed time: "59 s", "12 min", "1 h 05".
    static std::string duration(double seconds);
    // The time left until `date`: "1 j 1 h" / "1d 1h", "59 min", "1 h 01" / "1h 01m".
    static std::string countdown(Date date, Date now);
    // When a usage window resets: "imminente" / "any moment", "dans 2 h 10" / "in 2h 10m",
    // "demain 09:30" / "tomorrow 9:30 AM", a weekday or a day with the time.
    static std::string reset(Date date, Date now);
};

// A date formatter for an ICU skeleton in `locale`, or nothing when ICU fails.
std::unique_ptr<icu::SimpleDateFormat> dateFormatFromSkeleton(icu::DateTimePatternGenerator* generator,
                                                              const char* skeleton,
                                                              const icu::Locale& locale);

} // namespace quillmet
