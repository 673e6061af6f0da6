/*
 * Builds short French or English time phrases from differences in whole seconds, cut and never
 * rounded up. Only reset() needs the calendar: from a day ahead it writes clock times, weekdays
 * and dates with ICU. Those formatters are cached per locale and changed at each use, so reset()
 * holds formattersMutex from the cache lookup to the finished phrase.
 */
#include "RelativeTime.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "L10n.h"

namespace quillmet {

// A formatter for a skeleton, with the locale's own order and punctuation.
std::unique_ptr<icu::SimpleDateFormat> dateFormatFromSkeleton(icu::DateTimePatternGenerator* generator,
                                                              const char* skeleton,
                                                              const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // Without a generator, or when it fails, the skeleton itself serves as the pattern.
    icu::UnicodeString pattern = generator ? generator->getBestPattern(skeleton, status) : skeleton;
    if (U_FAILURE(status)) pattern = skeleton;
    // ICU calls return at once when handed a failed status, so it is cleared before the next
    // independent step.
    status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    return U_SUCCESS(status) ? std::move(format) : nullptr;
}

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Whole seconds from `from` to `to`, truncated toward zero.
long long wholeSeconds(RelativeTime::Date from, RelativeTime::Date to) {
    return duration_cast<seconds>(to - from).count();
}

std::string twoDigits(long long n) {
    // The longest long long takes 20 characters with its sign, so 24 bytes hold it and the
    // terminator.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%02lld", n);
    return buffer;
}

UDate toUDate(RelativeTime::Date date) {
    // ICU counts dates in milliseconds since 1970 as a double.
    return static_cast<UDate>(duration_cast<milliseconds>(date.time_since_epoch()).count());
}

// The three formatters of one locale, made once and kept for the process. The
// language is decided once per process, so in practice only one set is ever made.
struct Formatters {
    icu::Locale locale;
    std::unique_ptr<icu::SimpleDateFormat> time;
    std::unique_ptr<icu::SimpleDateFormat> weekday;
    std::unique_ptr<icu::SimpleDateFormat> day;
};

// The caller must hold formattersMutex, since the cache and the formatters in it are shared. The
// returned reference stays valid because map entries do not move when others are added.
Formatters& formattersFor(const std::string& localeName) {
    static std::map<std::string, Formatters> cache;
    auto found = cache.find(localeName);
    if (found != cache.end()) return found->second;

    Formatters made{icu::Locale(localeName.c_str()), nullptr, nullptr, nullptr};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(made.locale, status));
    if (U_FAILURE(status)) generator.reset();
    // "j" asks for the locale's preferred hour cycle, hence 09:30 in French and 9:30 AM in
    // American English.
    made.time = dateFormatFromSkeleton(generator.get(), "jmm", made.locale);
    status = U_ZERO_ERROR;
    // A lone weekday name has no order or punctuation to adapt, so this pattern needs no
    // generator.
    made.weekday = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("EEEE"), made.locale, status);
    if (U_FAILURE(status)) made.weekday.reset();
    made.day = dateFormatFromSkeleton(generator.get(), "EEEdMMM", made.locale);
    return cache.emplace(localeName, std::move(made)).first->second;
}

std::string format(icu::SimpleDateFormat* formatter, RelativeTime::Date date, const icu::TimeZone& zone) {
    // A formatter that could not be made yields empty text, and the rest of the phrase is still
    // written.
    if (!formatter) return {};
    // The zone is read at every call: the phrase follows the system's current zone.
    formatter->setTimeZone(zone);
    icu::UnicodeString text;
    formatter->format(toUDate(date), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// True when `date` falls on the calendar day after the one of `now`, in `zone`.
bool isTomorrow(RelativeTime::Date date, RelativeTime::Date now, const icu::TimeZone& zone,
                const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, locale, status));
    if (U_FAILURE(status)) return false;
    calendar->setTime(toUDate(now), status);
    // Adding a calendar day, not 24 hours, stays right across clock changes and month or year
    // ends: 31 December leads to 1 January of the next year.
    calendar->add(UCAL_DATE, 1, status);
    const int year = calendar->get(UCAL_YEAR, status);
    const int month = calendar->get(UCAL_MONTH, status);
    const int day = calendar->get(UCAL_DATE, status);
    calendar->setTime(toUDate(date), status);
    const bool same = calendar->get(UCAL_YEAR, status) == year &&
                      calendar->get(UCAL_MONTH, status) == month && calendar->get(UCAL_DATE, status) == day;
    // A failed status passes through every call above untouched, so one test at the end covers
    // them all.
    return U_SUCCESS(status) && same;
}

// Guards the formatter cache and the formatters themselves, since format() sets the zone on a
// shared object.
std::mutex formattersMutex;

} // namespace

std::string RelativeTime::shortAgo(Date date, Date now) {
    const long long s = wholeSeconds(date, now);
    // A date in the future gives a negative count and also lands here.
    if (s <= 4) return tr("à l'instant", "just now");
    if (s < 60) return tr("il y a " + std::to_string(s) + " s", std::to_string(s) + "s ago");
    if (s < 3600) return tr("il y a " + std::to_string(s / 60) + " min", std::to_string(s / 60) + " min ago");
    if (s < 86400) return tr("il y a " + std::to_string(s / 3600) + " h", std::to_string(s / 3600) + "h ago");
    return tr("il y a " + std::to_string(s / 86400) + " j", std::to_string(s / 86400) + "d ago");
}

std::string RelativeTime::duration(double seconds) {
    // Not a number counts as nothing; out-of-range values are held at the ends.
    long long s = 0;
    if (std::isfinite(seconds)) {
        // Half the maximum converts to double and back without overflow; the maximum itself would
        // round up to 2^63, which does not fit.
        const double limit = static_cast<double>(std::numeric_limits<long long>::max() / 2);
        s = static_cast<long long>(std::trunc(std::fmax(-limit, std::fmin(limit, seconds))));
    }
    if (s <= 59) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min";
    // 3900 s gives 1 h and a rest of 300 s, written "1 h 05".
    return std::to_string(s / 3600) + " h " + twoDigits((s % 3600) / 60);
}

std::string RelativeTime::countdown(Date date, Date now) {
    const long long t = wholeSeconds(now, date);
    // A date already past counts as zero and reads "0 min".
    const long long s = t > 0 ? t : 0;
    if (t >= 86400) {
        // 90000 s is one day and 3600 s, so "1d 1h"; minutes are dropped from a day on.
        const std::string d = std::to_string(s / 86400), h = std::to_string((s % 86400) / 3600);
        return tr(d + " j " + h + " h", d + "d " + h + "h");
    }
    if (s < 3600) return std::to_string(s / 60) + " min";
    const std::string h = std::to_string(s / 3600), mm = twoDigits((s % 3600) / 60);
    return tr(h + " h " + mm, h + "h " + mm + "m");
}

std::string RelativeTime::reset(Date date, Date now) {
    // Kept in fractions of a second, so half a second left is not yet "any moment" but "in 0 min".
    const double t = std::chrono::duration<double>(date - now).count();
    if (t <= 0) return tr("imminente", "any moment");
    if (t < 86400) return tr("dans " + countdown(date, now), "in " + countdown(date, now));

    std::lock_guard lock(formattersMutex);
    Formatters& formatters = formattersFor(L10n::locale());
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    const std::string time = format(formatters.time.get(), date, *zone);
    // Reached only from 24 hours on: on Monday at 10:00, Tuesday 12:00 reads "tomorrow", while
    // Tuesday 09:30 was already "in 23h 30m".
    if (isTomorrow(date, now, *zone, formatters.locale)) return tr("demain " + time, "tomorrow " + time);
    // Under six days (518400 s) a weekday name cannot be mistaken for today's; beyond that the day
    // and month are added.
    if (t < 518400) return format(formatters.weekday.get(), date, *zone) + " " + time;
    return format(formatters.day.get(), date, *zone) + " " + time;
}

} // namespace quillmet
