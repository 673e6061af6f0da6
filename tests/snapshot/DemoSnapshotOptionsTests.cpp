/*
 * Covers the command line of the snapshot mode and the small helpers behind its demo films. Raw
 * text is looked up by Snapshot::value, converted strictly by Snapshot::number and gathered by
 * Snapshot::options, from which layout, recording size and speed are derived. A number outside its
 * range throws an Error, but only in a mode where it has an effect. The clock test changes shared
 * state and puts the speed back to 1 when done.
 */
#include <gtest/gtest.h>

#include "DemoClock.h"
#include "Error.h"
#include "Snapshot.h"

#include <clocale>
#include <cmath>

namespace quillmet {
namespace {

using Arguments = std::vector<std::string>;

// Puts the program path and a snapshot path before the given arguments, so each test lists only
// what it is about.
Arguments withSnapshot(Arguments rest) {
    Arguments arguments{"/usr/bin/quillmet", "--snapshot", "out.png"};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return arguments;
}

TEST(SnapshotValue, FollowsTheFirstMatchWhateverItIs) {
    struct Case {
        Arguments arguments;
        const char* option;
        std::optional<std::string> expected;
    };
    // The first occurrence wins, so a repeated --tab still gives journal. Whatever follows the
    // option is its value, and an option in last place has none.
    const Case cases[] = {
        {{"q", "--tab", "journal"}, "--tab", "journal"},
        {{"q", "--tab", "journal", "--tab", "limits"}, "--tab", "journal"},
        {{"q", "--snapshot", "--dark"}, "--snapshot", "--dark"}, // a value that looks like a flag
        {{"q", "--tab"}, "--tab", std::nullopt},                 // trailing option
        {{"q"}, "--tab", std::nullopt},
        {{"--tab", "x"}, "--tab", "x"}, // the program path is compared too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Snapshot::value(c.option, c.arguments), c.expected) << c.option;
    }
    // The mode needs something after --snapshot, though even another flag will do.
    EXPECT_FALSE(Snapshot::isActive({"q", "--snapshot"}));
    EXPECT_TRUE(Snapshot::isActive({"q", "--snapshot", "--dark"}));
    EXPECT_TRUE(Snapshot::options({"q", "--snapshot", "--dark"}).dark); // the path is also seen as a flag
}

TEST(SnapshotNumber, ReadsTheWholeTextOnly) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // The text must be a number from end to end, so a space on either side or a trailing unit
    // rejects it. Hexadecimal floats are read: 0x1p4 is 1 times 2 to the power 4, or 16.
    const Case cases[] = {
        {"1.5", 1.5},
        {"-2", -2},
        {"+3", 3},
        {"0x1p4", 16},
        {"1e2", 100},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.5s", std::nullopt},
        {"abc", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Snapshot::number(c.text), c.expected) << '"' << c.text << '"';
    // Infinity and NaN are readable numbers at this level. Refusing them is left to
    // Snapshot::options, which knows where they would act.
    EXPECT_TRUE(std::isinf(*Snapshot::number("inf")));
    EXPECT_TRUE(std::isinf(*Snapshot::number("-Infinity")));
    EXPECT_TRUE(std::isnan(*Snapshot::number("nan")));
}

TEST(SnapshotNumber, IgnoresTheProcessLocale) {
    // Both locales write decimals with a comma, which would upset a parser that follows the
    // locale. If neither is installed, setlocale returns null and changes nothing, and the checks
    // run under the current locale.
    const char* french = std::setlocale(LC_ALL, "fr_FR.UTF-8");
    if (!french) french = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(Snapshot::number("1.5"), 1.5);
    EXPECT_EQ(Snapshot::number("1,5"), std::nullopt);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST(SnapshotOptions, DefaultsAndFlags) {
    // With only a path given, this is a still of the panel, and the values below are the defaults
    // that other tests fall back on.
    const Snapshot::Options plain = Snapshot::options(withSnapshot({}));
    EXPECT_EQ(plain.path, "out.png");
    EXPECT_EQ(plain.tab, "agents");
    EXPECT_FALSE(plain.dark || plain.noHooks || plain.noPending || plain.settings || plain.confirm);
    EXPECT_EQ(plain.layout(), Snapshot::Layout::panel);
    EXPECT_DOUBLE_EQ(plain.duration, 5);
    EXPECT_DOUBLE_EQ(plain.delay, 1);
    EXPECT_DOUBLE_EQ(plain.speed(), 1);
    EXPECT_DOUBLE_EQ(plain.recordWidth(), 460);
    EXPECT_DOUBLE_EQ(plain.recordHeight(), 1180);

    // The word confirm counts on its own here, without --island before it.
    const Snapshot::Options all = Snapshot::options(
        withSnapshot({"--dark", "--no-hooks", "--no-pending", "--settings", "--tab", "weird", "confirm"}));
    EXPECT_TRUE(all.dark && all.noHooks && all.noPending && all.settings && all.confirm);
    EXPECT_EQ(all.tab, "weird"); // written unchanged
}

TEST(SnapshotOptions, IslandLayoutAndData) {
    struct Case {
        Arguments rest;
        Snapshot::Layout layout;
        bool empties;
        std::optional<std::string> alert;
    };
    // Any value after --island selects the island, as do the scenarios island and alerts; --island
    // without a value leaves the panel. The three alert names both empty the pending list and name
    // an alert, confirm only empties it, and an unknown value does neither.
    const Case cases[] = {
        {{"--island", "low"}, Snapshot::Layout::island, true, "low"},
        {{"--island", "critical"}, Snapshot::Layout::island, true, "critical"},
        {{"--island", "regen"}, Snapshot::Layout::island, true, "regen"},
        {{"--island", "confirm"}, Snapshot::Layout::island, true, std::nullopt},
        {{"--island", "other"}, Snapshot::Layout::island, false, std::nullopt},
        {{"--scenario", "island"}, Snapshot::Layout::island, false, std::nullopt},
        {{"--scenario", "alerts"}, Snapshot::Layout::island, false, std::nullopt},
        {{"--scenario", "tabs"}, Snapshot::Layout::panel, false, std::nullopt},
        {{"--island"}, Snapshot::Layout::panel, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const Snapshot::Options options = Snapshot::options(withSnapshot(c.rest));
        SCOPED_TRACE(c.rest.back());
        EXPECT_EQ(options.layout(), c.layout);
        EXPECT_EQ(options.islandEmptiesPending(), c.empties);
        EXPECT_EQ(options.islandAlert(), c.alert);
    }
    const auto island = Snapshot::options(withSnapshot({"--island", "low"}));
    // The island has its own default size, 640 by 320, in place of the panel's 460 by 1180.
    EXPECT_DOUBLE_EQ(island.recordWidth(), 640);
    EXPECT_DOUBLE_EQ(island.recordHeight(), 320);
}

TEST(SnapshotOptions, Numbers) {
    // The slow motion factor is inverted into a speed, so 4 gives 1 / 4 = 0.25. The height uses
    // the hexadecimal form: 0x1p8 is 256.
    const auto options =
        Snapshot::options(withSnapshot({"--record", "dir", "--duration", "2.5", "--scale", "2", "--width",
                                        "300", "--height", "0x1p8", "--slowmo", "4"}));
    EXPECT_EQ(options.record, "dir");
    EXPECT_DOUBLE_EQ(options.duration, 2.5);
    EXPECT_EQ(options.scale, 2);
    EXPECT_DOUBLE_EQ(options.recordWidth(), 300);
    EXPECT_DOUBLE_EQ(options.recordHeight(), 256);
    EXPECT_DOUBLE_EQ(options.speed(), 0.25);
    // A delay of zero is valid and must not be mistaken for a missing one, which would give 1.
    EXPECT_DOUBLE_EQ(Snapshot::options(withSnapshot({"--delay", "0"})).delay, 0);

    // Unreadable numbers count as absent.
    const auto unreadable = Snapshot::options(withSnapshot({"--duration", "five", "--scale", "", "--delay"}));
    EXPECT_DOUBLE_EQ(unreadable.duration, 5);
    EXPECT_FALSE(unreadable.scale);
    EXPECT_DOUBLE_EQ(unreadable.delay, 1);

    // Only a slow-down changes the speed.
    for (const char* slowmo : {"1", "0.5", "fast", "nan", "-3"})
        EXPECT_DOUBLE_EQ(Snapshot::options(withSnapshot({"--slowmo", slowmo})).speed(), 1) << slowmo;
    // Factors above 1 are inverted, so 2 gives 0.5. The values in the loop above, NaN and
    // negatives included, leave the speed at 1 without an error, unlike the infinite or huge
    // factors refused in the next test.
    EXPECT_DOUBLE_EQ(Snapshot::options(withSnapshot({"--slowmo", "2"})).speed(), 0.5);
}

TEST(SnapshotOptions, RefusesNumbersThatCannotBeMet) {
    // Sizes, scale and duration come with --record because they act only on a recording, while a
    // delay acts only on a still. The background layer still checks its scale. The last row is
    // judged on the product: 8 times 4000 makes a frame 32,000 pixels wide.
    const Arguments refused[] = {
        {"--record", "d", "--duration", "inf"},
        {"--record", "d", "--duration", "nan"},
        {"--record", "d", "--duration", "-1"},
        {"--record", "d", "--duration", "1e9"},
        {"--record", "d", "--scale", "0"},
        {"--record", "d", "--scale", "inf"},
        {"--record", "d", "--scale", "-2"},
        {"--record", "d", "--scale", "100"},
        {"--record", "d", "--scenario", "scene-away", "--layer", "background", "--scale", "0"},
        {"--record", "d", "--width", "nan"},
        {"--record", "d", "--width", "0"},
        {"--record", "d", "--height", "1e6"},
        {"--delay", "inf"},
        {"--delay", "-1"},
        {"--slowmo", "inf"},
        {"--slowmo", "1e9"},
        {"--record", "d", "--scale", "8", "--width", "4000"}, // a frame far too large
    };
    for (const Arguments& rest : refused) {
        std::string shown;
        for (const std::string& argument : rest)
            shown += argument + " ";
        EXPECT_THROW(Snapshot::options(withSnapshot(rest)), Error) << shown;
    }
    // Checks the message as well: it has to name the option at fault. The failure line is reached
    // only when nothing was thrown.
    try {
        Snapshot::options(withSnapshot({"--record", "d", "--duration", "inf"}));
        ADD_FAILURE() << "an endless recording was accepted";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("--duration"), std::string::npos);
    }
}

// Counterpart of the refusals above: --width 0 throws with --record but passes for a still. A new
// range check must therefore look at the mode before the number.
TEST(SnapshotOptions, ChecksNumbersOnlyWhereTheyAct) {
    // Each of these values would be refused where it acts; here it changes nothing.
    const Arguments ignored[] = {
        {"--width", "0"},                                              // a still keeps its own size
        {"--height", "1e6"},                                           // idem
        {"--scale", "0"},                                              // a still uses the screen's scale
        {"--duration", "inf"},                                         // a still has no length
        {"--record", "d", "--delay", "-1"},                            // a recording does not wait
        {"--record", "d", "--scenario", "scene-tour", "--width", "0"}, // a scene has its own size
        {"--record", "d", "--scenario", "scene-away", "--layer", "background", "--duration", "nan"},
        {"--record", "d", "--scenario", "scene-away", "--layer", "background", "--slowmo", "1e9"},
    };
    for (const Arguments& rest : ignored) {
        std::string shown;
        for (const std::string& argument : rest)
            shown += argument + " ";
        EXPECT_NO_THROW(Snapshot::options(withSnapshot(rest))) << shown;
    }
    // An ignored value is dropped, not stored: the width stays empty and the duration keeps its
    // default of 5 instead of infinity.
    const auto still = Snapshot::options(withSnapshot({"--width", "0", "--duration", "inf"}));
    EXPECT_FALSE(still.width);
    EXPECT_DOUBLE_EQ(still.duration, 5);
}

TEST(SnapshotOptions, DesktopScenes) {
    // The scene- prefix is removed and the rest must be a known scene, so both a bare name and an
    // unknown scene give nothing.
    EXPECT_EQ(Snapshot::desktopScene("scene-permission"), "permission");
    EXPECT_EQ(Snapshot::desktopScene("scene-away"), "away");
    EXPECT_FALSE(Snapshot::desktopScene("island"));
    EXPECT_FALSE(Snapshot::desktopScene("scene-other"));
    EXPECT_FALSE(Snapshot::desktopScene(""));
    // Sizes are looked up by the name without its prefix, as desktopScene returns it.
    EXPECT_EQ(Snapshot::desktopSceneSize("tour"), std::make_pair(1280.0, 800.0));
    EXPECT_EQ(Snapshot::desktopSceneSize("alerts"), std::make_pair(1024.0, 576.0));
    // The layer takes effect only when a desktop scene is being recorded. The two checks after the
    // first each remove one condition, the recording and then the scene, and the flag turns off.
    const auto layer = withSnapshot({"--record", "d", "--scenario", "scene-away", "--layer", "background"});
    EXPECT_TRUE(Snapshot::options(layer).backgroundLayer);
    EXPECT_FALSE(Snapshot::options(withSnapshot({"--scenario", "scene-away", "--layer", "background"}))
                     .backgroundLayer);
    EXPECT_FALSE(
        Snapshot::options(withSnapshot({"--record", "d", "--scenario", "tabs", "--layer", "background"}))
            .backgroundLayer);
}

TEST(DemoClock, FilmTimeFollowsTheSpeed) {
    const auto start = std::chrono::system_clock::now();
    // Start and speed are shared by all users of the clock, so both are set before a time is read.
    DemoClock::setStart(start);
    DemoClock::setSpeed(0.5);
    // Film time is the elapsed time multiplied by the speed, 4 times 0.5 = 2. The delay goes the
    // other way and divides, 2 / 0.5 = 4.
    EXPECT_DOUBLE_EQ(DemoClock::filmTime(start + std::chrono::seconds(4)), 2);
    EXPECT_DOUBLE_EQ(DemoClock::wallDelay(2), 4); // scripted times come twice as late
    // Also restores normal speed for whatever uses the clock next.
    DemoClock::setSpeed(1);
    EXPECT_DOUBLE_EQ(DemoClock::filmTime(start + std::chrono::seconds(4)), 4);
}

TEST(DemoWallpaperCache, KeyIsAppearanceAndWholeWidth) {
    // The width is cut to a whole number, not rounded: 1280.9 gives 1280. Widths that differ only
    // in their fraction therefore share one key.
    EXPECT_EQ(DemoWallpaperCache::key(false, 1024), "false-1024");
    EXPECT_EQ(DemoWallpaperCache::key(true, 1280.9), "true-1280");
    // The scale for a width of 1024 is 1080 / 576 = 1.875, which turns 1024 by 576 into 1920 by
    // 1080.
    EXPECT_DOUBLE_EQ(DemoWallpaperCache::pixelScale(1024) * 576, 1080);
    EXPECT_DOUBLE_EQ(DemoPalette::purple.blue, 0.91);
}

} // namespace
} // namespace quillmet
