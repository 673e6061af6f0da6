/*
 * Checks the wording, colours and pace rules of the usage-limits view by calling its functions
 * directly with hand-picked inputs and comparing the results with tables of expected values. The
 * current time is passed in as a fixed instant, so results don't drift with the real clock. Two
 * process-wide settings still matter, the ICU default time zone and the L10n language: the fixture
 * pins the first for each test and puts the second back to English afterwards. Bare thresholds are
 * tested on the static functions first, then again through WindowRow::content, which derives its
 * inputs from a whole usage window.
 */
#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "L10n.h"
#include "LimitsQml.h"
#include "UsageSection.h"

namespace quillmet {
namespace {

using namespace std::chrono;
using Date = WindowRow::Date;

// Wednesday 15 January 2025, 10:00 in Paris.
const Date now = sys_days{year{2025} / January / 15} + hours{9};

// Reset lines that name a clock time depend on the default zone, so each test runs in Paris time
// whatever the machine is set to. The language is not set on entry: tests that compare English
// text without both() count on it being English already.
class LimitsText : public ::testing::Test {
protected:
    void SetUp() override {
        // createDefault returns a copy that the caller owns, so it stays valid after the default
        // is replaced on the next line.
        previousZone.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Paris"));
    }
    void TearDown() override {
        // adoptDefault takes ownership of the pointer, hence release() and not get(), which would
        // leave two owners deleting the same zone.
        icu::TimeZone::adoptDefault(previousZone.release());
        L10n::setEnglishForTesting(true);
    }

    // `phrase` in French, then in English.
    template <typename Phrase> std::pair<std::string, std::string> both(Phrase phrase) {
        // The phrase is evaluated once per language, so the callable has to build its text on each
        // call; a string computed beforehand would come back the same twice.
        L10n::setEnglishForTesting(false);
        std::string french = phrase();
        // English comes second so that it is still the active language when the helper returns,
        // which later checks in the same test can rely on.
        L10n::setEnglishForTesting(true);
        return {french, phrase()};
    }

    // Holds the machine's own zone while a test runs; empty again once TearDown has handed it back
    // to ICU.
    std::unique_ptr<icu::TimeZone> previousZone;
};

// `used` is the percentage consumed, while the rows show what remains: 52.5 used means 47.5 left.
// `duration` is in seconds, so 18000 is the five hours of the title.
UsageWindow window(double used, std::optional<Date> resetsAt, std::optional<double> duration) {
    return UsageWindow("session", "Session · 5 h", used, resetsAt, duration);
}

// Turns a pace into a word so that a failed comparison prints something readable, and so that an
// absent pace can be compared like the others.
std::string name(std::optional<Pace> pace) {
    if (!pace) return "none";
    switch (*pace) {
    case Pace::onPace:
        return "onPace";
    case Pace::ahead:
        return "ahead";
    case Pace::fast:
        return "fast";
    case Pace::exhausted:
        return "exhausted";
    }
    return "?";
}

// The order of the checks matters as much as the thresholds. A missing time fraction wins over
// everything, then a share of zero or less, then the lead d. With 0 left at t = 0, d is 0 and
// would read as on pace if exhaustion were not tested first.
TEST_F(LimitsText, PaceFollowsTheLeadOverAnEvenPace) {
    struct Case {
        double remaining;
        std::optional<double> t;
        std::optional<Pace> pace;
    };
    const Case cases[] = {
        // d = remaining − 100 t; −8 and 15 themselves are on pace.
        {50, 0.2, Pace::ahead},     // d = 30
        {35, 0.2, Pace::onPace},    // d = 15
        {35.01, 0.2, Pace::ahead},  // d just above 15
        {12, 0.2, Pace::onPace},    // d = −8
        {11.99, 0.2, Pace::fast},   // d just below −8
        {11, 0.2, Pace::fast},      // d = −9
        {20, 0.2, Pace::onPace},    // d = 0
        {0, 0.2, Pace::exhausted},  // used up, whatever the time left
        {0, 0.0, Pace::exhausted},  // …and with a reset already past
        {-1, 0.5, Pace::exhausted}, // a share below zero is used up too
        {100, 1.0, Pace::onPace},   // a fresh window: d = 0
        {100, 0.0, Pace::ahead},    // everything left at the very end
        {5, 0.0, Pace::onPace},     // d = 5 at the end of the window
        {0.4, 0.05, Pace::onPace},  // rounds to 0 but is not used up
        {50, std::nullopt, std::nullopt},
        {0, std::nullopt, std::nullopt}, // no badge without a time fraction, even used up
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name(WindowRow::pace(c.remaining, c.t)), name(c.pace))
            << c.remaining << " % at t = " << (c.t ? std::to_string(*c.t) : "none");
    }
}

TEST_F(LimitsText, PaceOfRealWindowsAtTheirBoundaries) {
    // A reset in 1 h of a 5 h window is t = 0.2 exactly on the clock's arithmetic too.
    const Date reset = now + hours{1};
    // Goes through content(), which has to work out both inputs: 89 used leaves 11, and 3600 s of
    // 18000 s gives t = 0.2, so d = 11 − 20 = −9 and the pace is fast.
    EXPECT_EQ(name(WindowRow::content(window(50, reset, 18000), now).pace), "ahead");
    EXPECT_EQ(name(WindowRow::content(window(88, reset, 18000), now).pace), "onPace");
    EXPECT_EQ(name(WindowRow::content(window(89, reset, 18000), now).pace), "fast");
    EXPECT_EQ(name(WindowRow::content(window(100, reset, 18000), now).pace), "exhausted");
    // Without a duration, or with a zero one: no pace and no marker, the reset line stays.
    for (std::optional<double> duration : {std::optional<double>{}, std::optional<double>{0.0}}) {
        // The window is fully used on purpose: even then no badge appears, because a zero or
        // absent duration gives no time fraction to divide out.
        const auto content = WindowRow::content(window(100, reset, duration), now);
        EXPECT_FALSE(content.pace.has_value());
        EXPECT_FALSE(content.marker.has_value());
        EXPECT_TRUE(content.resetLine.has_value());
    }
}

// Critical below 20, warning from 20 up to but not including 35, gauge from 35 on; each lower
// bound belongs to the milder tint. A negative share stays critical.
TEST_F(LimitsText, TintFollowsTheUnroundedShare) {
    struct Case {
        double remaining;
        MeterTint tint;
    };
    const Case cases[] = {
        {0, MeterTint::crit},   {19.99, MeterTint::crit}, {20, MeterTint::warn}, {34.99, MeterTint::warn},
        {35, MeterTint::gauge}, {100, MeterTint::gauge},  {-3, MeterTint::crit},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowRow::tint(c.remaining), c.tint) << c.remaining;
    // 19.99 shows 20 but keeps the critical colour.
    const auto content = WindowRow::content(window(80.01, std::nullopt, std::nullopt), now);
    EXPECT_EQ(content.percent, "20");
    EXPECT_EQ(content.tint, MeterTint::crit);
}

// Halves go up even when the whole part is even: 12.5 gives 13, where round-half-to-even would
// give 12. A small negative share must not print as "-0", and NaN falls back to "0".
TEST_F(LimitsText, PercentRoundsHalvesAwayFromZero) {
    struct Case {
        double remaining;
        const char* text;
    };
    const Case cases[] = {
        {47.5, "48"}, {47.49, "47"}, {0.5, "1"},   {0.49, "0"},  {0, "0"},
        {-0.4, "0"},  {99.5, "100"}, {100, "100"}, {12.5, "13"}, {NAN, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowRow::percentText(c.remaining), c.text) << c.remaining;
}

TEST_F(LimitsText, RowContentOfAWindow) {
    const auto content = WindowRow::content(window(52.5, now + hours{1}, 18000), now);
    EXPECT_EQ(content.title, "Session · 5 h");
    EXPECT_EQ(content.percent, "48");
    EXPECT_DOUBLE_EQ(content.fraction, 0.475);
    EXPECT_EQ(content.tint, MeterTint::gauge);
    // ASSERT stops the test here, since the next line dereferences the optional and an empty one
    // would be undefined behaviour.
    ASSERT_TRUE(content.marker.has_value());
    EXPECT_DOUBLE_EQ(*content.marker, 0.2);
    // A reset already past: the marker at the empty end and "any moment".
    const auto past = WindowRow::content(window(30, now - minutes{5}, 18000), now);
    ASSERT_TRUE(past.marker.has_value());
    // Five minutes late would be −300 / 18000, about −0.017, so the marker has to be clamped to
    // exactly 0.
    EXPECT_EQ(*past.marker, 0);
    EXPECT_EQ(past.resetLine, "Resets any moment");
    // No reset time: no line at all.
    EXPECT_FALSE(WindowRow::content(window(30, std::nullopt, 18000), now).resetLine.has_value());
}

// The last case needs the Paris zone: 30 h after 10:00 on the 15th is 16:00 on the 16th, hence
// "tomorrow". It also lies beyond the five-hour window and still gets a line.
TEST_F(LimitsText, ResetLineInBothLanguages) {
    struct Case {
        Date resetsAt;
        const char* french;
        const char* english;
    };
    const Case cases[] = {
        {now, "Réinitialisation imminente", "Resets any moment"},
        {now + hours{2} + minutes{10}, "Réinitialisation dans 2 h 10", "Resets in 2h 10m"},
        {now + minutes{59}, "Réinitialisation dans 59 min", "Resets in 59 min"},
        {now + hours{30}, "Réinitialisation demain 16:00", "Resets tomorrow 4:00\u202fPM"},
    };
    for (const Case& c : cases) {
        const UsageWindow w = window(10, c.resetsAt, 18000);
        const auto [french, english] = both([&] { return WindowRow::resetLine(w, now).value_or("none"); });
        EXPECT_EQ(french, c.french);
        // ICU may put a plain or a narrow no-break space before the day period.
        std::string expected = c.english, got = english;
        // Both sides are normalised, so either kind of space matches. U+202F takes three bytes in
        // UTF-8, which is the length replaced; each pass removes one, so the search ends.
        for (std::string* s : {&expected, &got}) {
            for (size_t at; (at = s->find("\u202f")) != std::string::npos;)
                s->replace(at, 3, " ");
        }
        EXPECT_EQ(got, expected);
    }
}

TEST_F(LimitsText, PaceBadgeWordsAndLooks) {
    struct Case {
        Pace pace;
        const char* french;
        const char* english;
        PaceBadge::Look look;
    };
    const Case cases[] = {
        {Pace::onPace, "Dans le rythme", "On pace", PaceBadge::Look::plain},
        {Pace::ahead, "De la marge", "Ahead of pace", PaceBadge::Look::plain},
        {Pace::fast, "Rythme élevé", "Running fast", PaceBadge::Look::orangeCapsule},
        {Pace::exhausted, "Épuisé", "Used up", PaceBadge::Look::redCapsule},
    };
    for (const Case& c : cases) {
        const auto [french, english] = both([&] { return PaceBadge::text(c.pace); });
        EXPECT_EQ(french, c.french);
        EXPECT_EQ(english, c.english);
        EXPECT_EQ(PaceBadge::look(c.pace), c.look) << c.english;
    }
}

// A refresh in progress hides the age of the snapshot, and with neither a refresh nor a snapshot
// the status is empty. An age of 125 s reads as 2 min, the spare 5 s dropped.
TEST_F(LimitsText, StatusOfTheHeader) {
    const UsageSnapshot fetched{UsageProvider::claude, "Max", {}, now - seconds{125}};
    const UsageSnapshot fresh{UsageProvider::claude, std::nullopt, {}, now - seconds{4}};
    struct Case {
        std::optional<UsageSnapshot> snapshot;
        bool refreshing;
        const char* french;
        const char* english;
    };
    const Case cases[] = {
        {std::nullopt, true, "Actualisation…", "Refreshing…"},
        {fetched, true, "Actualisation…", "Refreshing…"},
        {std::nullopt, false, "", ""},
        {fetched, false, "il y a 2 min", "2 min ago"},
        {fresh, false, "à l'instant", "just now"},
    };
    for (const Case& c : cases) {
        const auto [french, english] =
            both([&] { return ProviderBlock::status(c.snapshot, c.refreshing, now); });
        EXPECT_EQ(french, c.french);
        EXPECT_EQ(english, c.english);
    }
}

// The flag tells whether an earlier snapshot is still on display. Without one the error stands
// alone as plain information; with one it becomes a warning, prefixed to say that the update
// failed. No error means no line in either case.
TEST_F(LimitsText, ErrorLineWithAndWithoutASnapshot) {
    const std::string error = "Network unavailable: timed out";
    EXPECT_FALSE(ProviderBlock::errorLine(std::nullopt, true).has_value());
    EXPECT_FALSE(ProviderBlock::errorLine(std::nullopt, false).has_value());

    const auto alone = ProviderBlock::errorLine(error, false);
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(alone->symbol, "info.circle");
    EXPECT_FALSE(alone->warning);
    EXPECT_EQ(alone->text, error);

    const auto [french, english] = both([&] { return ProviderBlock::errorLine(error, true)->text; });
    EXPECT_EQ(french, "Mise à jour impossible. " + error);
    EXPECT_EQ(english, "Couldn't update. " + error);
    const auto kept = ProviderBlock::errorLine(error, true);
    EXPECT_EQ(kept->symbol, "exclamationmark.circle");
    EXPECT_TRUE(kept->warning);

    // The placeholder only stands before any result.
    EXPECT_TRUE(ProviderBlock::showsPlaceholder(false, false));
    EXPECT_FALSE(ProviderBlock::showsPlaceholder(false, true));
    EXPECT_FALSE(ProviderBlock::showsPlaceholder(true, false));
    EXPECT_FALSE(ProviderBlock::showsPlaceholder(true, true));
}

// Two-letter marks use the smaller size, 9 against 11. QColor equality also compares the colour
// model, so a matching shade built as HSL would fail.
TEST_F(LimitsText, ProviderMarks) {
    struct Case {
        UsageProvider provider;
        const char* letters;
        double size;
        QColor color;
    };
    const Case cases[] = {
        {UsageProvider::claude, "C", 11, QColor::fromRgbF(0.8f, 0.47f, 0.36f)},
        {UsageProvider::codex, "Cx", 9, QColor::fromRgbF(0.2f, 0.2f, 0.2f)},
        {UsageProvider::cursor, "Cu", 9, QColor::fromRgbF(0.08f, 0.08f, 0.08f)},
        {UsageProvider::grok, "G", 11, QColor::fromRgbF(0.32f, 0.34f, 0.4f)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProviderMark::letters(c.provider), c.letters);
        EXPECT_EQ(ProviderMark::letterSize(c.provider), c.size) << c.letters;
        EXPECT_EQ(ProviderMark::color(c.provider), c.color) << c.letters;
        EXPECT_EQ(ProviderMark::color(c.provider).alphaF(), 1.0f) << c.letters;
        // The gradient runs from lighter to darker around the colour.
        EXPECT_GT(ProviderMark::gradientTop(c.provider).lightnessF(), c.color.lightnessF()) << c.letters;
        // The comparison is strict, so even the near-black 0.08 mark needs a bottom shade that is
        // darker still.
        EXPECT_LT(ProviderMark::gradientBottom(c.provider).lightnessF(), c.color.lightnessF()) << c.letters;
    }
}

// The samples fit 0.08 + 0.02 · sin(3t): at π/6 the sine is 1, giving 0.10, and at π/2 it is −1,
// giving 0.06.
TEST_F(LimitsText, HintAndShimmer) {
    const auto [french, english] = both([] { return LimitsView::noProviderHint(); });
    EXPECT_EQ(french, "Active Claude ou Codex dans les réglages pour suivre tes limites.");
    EXPECT_EQ(english, "Turn on Claude or Codex in Settings to track your usage.");

    // Between 0.06 and 0.10, a period of 2π/3 s.
    EXPECT_NEAR(ShimmerLine::opacity(0), 0.08, 1e-12);
    EXPECT_NEAR(ShimmerLine::opacity(M_PI / 6), 0.10, 1e-12);
    EXPECT_NEAR(ShimmerLine::opacity(M_PI / 2), 0.06, 1e-12);
    EXPECT_NEAR(ShimmerLine::opacity(1 + 2 * M_PI / 3), ShimmerLine::opacity(1), 1e-12);
    // From QML, JavaScript time counts from 1970; the phase from 1 January 2001.
    EXPECT_NEAR(LimitsQml().shimmerOpacity(978'307'200'000.0), 0.08, 1e-9);
}

// The facade accepts plain integers, so values outside the enums can reach it. They give an empty
// string, the same answer as the valid NoPace; −1 and 4 probe both sides of the four providers.
TEST_F(LimitsText, QmlFacadeRejectsValuesOutOfRange) {
    LimitsQml limits;
    EXPECT_EQ(limits.paceText(LimitsQml::Fast), "Running fast");
    EXPECT_EQ(limits.paceLook(LimitsQml::Exhausted), LimitsQml::RedCapsule);
    EXPECT_EQ(limits.paceText(LimitsQml::NoPace), "");
    EXPECT_EQ(limits.paceText(9), "");
    EXPECT_EQ(limits.markLetters(LimitsQml::Codex), "Cx");
    EXPECT_EQ(limits.markLetters(-1), "");
    EXPECT_EQ(limits.markLetters(4), "");
}

} // namespace
} // namespace quillmet
