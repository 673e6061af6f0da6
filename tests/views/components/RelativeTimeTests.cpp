/*
 * Compares the phrases RelativeTime builds for ages, durations, countdowns and reset times with
 * exact French and English strings. Dates are offsets from a fixed instant that is also passed in
 * as the current time, so results don't depend on the wall clock. Two pieces of process-wide state
 * do matter: the ICU default time zone, which the fixture sets to Paris and later puts back, and
 * the L10n language switch, which the tests flip and leave on English.
 */
#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <string>

#include "L10n.h"
#include "RelativeTime.h"

namespace quillmet {
namespace {

using namespace std::chrono;
using Date = RelativeTime::Date;

// Wednesday 15 January 2025, 10:00 in Paris.
const Date now = sys_days{year{2025} / January / 15} + hours{9};

// Every case in both languages, in the Paris time zone.
class RelativeTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousZone.reset(icu::TimeZone::createDefault());
        // adoptDefault takes ownership of the zone it is given, so the new Paris zone needs no
        // delete here.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Paris"));
    }
    void TearDown() override {
        // release() hands the saved zone back to ICU; with get(), both ICU and the unique_ptr
        // would delete it.
        icu::TimeZone::adoptDefault(previousZone.release());
        L10n::setEnglishForTesting(true);
    }

    struct Case {
        Date date;
        std::string french;
        std::string english;
    };

    // Runs phrase, a callable from Date to text, twice per case. The language is set right before
    // each call because the phrase takes no language argument.
    template <typename Phrase> void expectBoth(const std::vector<Case>& cases, Phrase phrase) {
        for (const Case& c : cases) {
            // The cast drops fractions toward zero, so the case 4999 ms ago is labelled "-4 s",
            // just like the one 4 s ago.
            const auto at = std::to_string(duration_cast<seconds>(c.date - now).count()) + " s";
            L10n::setEnglishForTesting(false);
            EXPECT_EQ(phrase(c.date), c.french) << at;
            L10n::setEnglishForTesting(true);
            EXPECT_EQ(phrase(c.date), c.english) << at;
        }
    }

    std::unique_ptr<icu::TimeZone> previousZone;
};

TEST_F(RelativeTimeTest, ShortAgo) {
    // Cases sit on both sides of each change of unit: 5 s, 60 s, 3600 s and 86400 s. Units are
    // cut, not rounded: 3599 s is 59 min 59 s and reads 59 min. A future date counts as now.
    expectBoth(
        {
            {now, "à l'instant", "just now"},
            {now - seconds{4}, "à l'instant", "just now"},
            {now - milliseconds{4999}, "à l'instant", "just now"},
            {now + seconds{10}, "à l'instant", "just now"},
            {now - seconds{5}, "il y a 5 s", "5s ago"},
            {now - seconds{59}, "il y a 59 s", "59s ago"},
            {now - seconds{60}, "il y a 1 min", "1 min ago"},
            {now - seconds{3599}, "il y a 59 min", "59 min ago"},
            {now - seconds{3600}, "il y a 1 h", "1h ago"},
            {now - seconds{86399}, "il y a 23 h", "23h ago"},
            {now - seconds{86400}, "il y a 1 j", "1d ago"},
            {now - days{40}, "il y a 40 j", "40d ago"},
        },
        [](Date date) { return RelativeTime::shortAgo(date, now); });
}

TEST(RelativeTime, DurationIsTheSameInBothLanguages) {
    // Hours don't roll over into days (90000 s is 25 h 00), and negative values stay in seconds
    // whatever their size.
    const std::pair<double, std::string> cases[] = {
        {0, "0 s"},       {59.9, "59 s"},     {60, "1 min"},         {3599, "59 min"},
        {3600, "1 h 00"}, {3725, "1 h 02"},   {3900, "1 h 05"},      {90000, "25 h 00"},
        {-5.5, "-5 s"},   {-4000, "-4000 s"}, {std::nan(""), "0 s"},
    };
    for (bool english : {false, true}) {
        L10n::setEnglishForTesting(english);
        for (const auto& [seconds, phrase] : cases)
            EXPECT_EQ(RelativeTime::duration(seconds), phrase) << seconds;
    }
    // This test doesn't use the fixture, so no TearDown resets the language for it.
    L10n::setEnglishForTesting(true);
}

TEST_F(RelativeTimeTest, Countdown) {
    // At most two units are kept and the rest is dropped: 86399 s is 23 h 59 min 59 s and reads 23
    // h 59. Past dates stop at 0 min.
    expectBoth(
        {
            {now + days{1} + hours{1} + minutes{1} + seconds{1}, "1 j 1 h", "1d 1h"},
            {now + seconds{86400}, "1 j 0 h", "1d 0h"},
            {now + seconds{86399}, "23 h 59", "23h 59m"},
            {now + seconds{3599}, "59 min", "59 min"},
            {now + seconds{3660}, "1 h 01", "1h 01m"},
            {now + seconds{59}, "0 min", "0 min"},
            {now - hours{3}, "0 min", "0 min"},
        },
        [](Date date) { return RelativeTime::countdown(date, now); });
}

TEST_F(RelativeTimeTest, Reset) {
    const std::string nnbsp = "\u202F"; // the locale's space before AM and PM
    expectBoth(
        {
            {now, "imminente", "any moment"},
            {now - minutes{5}, "imminente", "any moment"},
            {now + milliseconds{1}, "dans 0 min", "in 0 min"},
            {now + hours{2} + minutes{10}, "dans 2 h 10", "in 2h 10m"},
            // The next calendar day but under 24 h away: the countdown form.
            {now + hours{22}, "dans 22 h 00", "in 22h 00m"},
            // Thursday 16:00, 30 h ahead.
            {now + hours{30}, "demain 16:00", "tomorrow 4:00" + nnbsp + "PM"},
            // Thursday 23:59:59.
            {now + hours{37} + minutes{59} + seconds{59}, "demain 23:59", "tomorrow 11:59" + nnbsp + "PM"},
            // Saturday 10:00, 3 days ahead.
            {now + days{3}, "samedi 10:00", "Saturday 10:00" + nnbsp + "AM"},
            {now + seconds{518399}, "mardi 09:59", "Tuesday 9:59" + nnbsp + "AM"},
            // 6 days and more: the day form.
            {now + seconds{518400}, "mar. 21 janv. 10:00", "Tue, Jan 21 10:00" + nnbsp + "AM"},
            {now + days{10}, "sam. 25 janv. 10:00", "Sat, Jan 25 10:00" + nnbsp + "AM"},
        },
        [](Date date) { return RelativeTime::reset(date, now); });
}

TEST_F(RelativeTimeTest, ResetFollowsTheCurrentTimeZone) {
    // 23:30 in Paris on Wednesday; 30 h later is Friday 05:30 there, but in
    // Tokyo (8 h ahead) the same instant is the next calendar day of "now".
    const Date late = sys_days{year{2025} / January / 15} + hours{22} + minutes{30};
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(RelativeTime::reset(late + hours{30}, late), "vendredi 05:30");
    // Replacing the zone between two identical calls shows that it is read on each call. In Tokyo
    // the two instants are Thursday 07:30 and Friday 13:30, hence "demain". TearDown still
    // restores the zone saved in SetUp.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Tokyo"));
    EXPECT_EQ(RelativeTime::reset(late + hours{30}, late), "demain 13:30");
}

} // namespace
} // namespace quillmet
