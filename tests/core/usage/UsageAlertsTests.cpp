#include <gtest/gtest.h>

#include "UsageAlerts.h"

using namespace quillmet;
using namespace std::chrono_literals;
using Kind = UsageAlert::Kind;
using Date = std::chrono::system_clock::time_point;

namespace {

const Date base = std::chrono::sys_days(std::chrono::year{2026} / 3 / 14) + 9h;

UsageSnapshot snapshot(UsageProvider provider, std::vector<UsageWindow> windows) {
    return UsageSnapshot{provider, std::nullopt, std::move(windows), base};
}

// A window given by its remaining share.
UsageWindow remaining(double left, std::optional<Date> resetsAt = std::nullopt, std::string id = "session",
                      std::string title = "Session · 5 h") {
    return UsageWindow(std::move(id), std::move(title), 100 - left, resetsAt, 18000);
}

} // namespace

TEST(UsageAlertDetector, NoPreviousSnapshotNeverAlerts) {
    EXPECT_TRUE(
        UsageAlertDetector::alerts(std::nullopt, snapshot(UsageProvider::claude, {remaining(5)})).empty());
}

TEST(UsageAlertDetector, ThresholdsAndJumps) {
    struct Case {
        const char* name;
        double from;
        double to;
        std::optional<Kind> expected;
    };
    const Case cases[] = {
        {"low", 55, 45, Kind::low},
        {"low from exactly 50", 50, 49.9, Kind::low},
        {"already low", 49, 40, std::nullopt},
        {"critical", 25, 19, Kind::critical},
        {"critical from exactly 20", 20, 19.99, Kind::critical},
        {"both thresholds in one poll", 60, 10, Kind::critical},
        {"already critical", 19, 5, std::nullopt},
        {"to exactly 50 is not low", 60, 50, std::nullopt},
        {"regenerated", 6, 100, Kind::regenerated},
        {"rise of exactly 20", 30, 50, Kind::regenerated},
        {"rise of 19", 30, 49, std::nullopt},
        {"unchanged", 70, 70, std::nullopt},
    };
    for (const auto& c : cases) {
        auto alerts = UsageAlertDetector::alerts(snapshot(UsageProvider::claude, {remaining(c.from)}),
                                                 snapshot(UsageProvider::claude, {remaining(c.to)}));
        if (!c.expected) {
            EXPECT_TRUE(alerts.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u) << c.name;
        EXPECT_EQ(alerts[0].kind, *c.expected) << c.name;
        EXPECT_DOUBLE_EQ(alerts[0].fromRemaining, c.from) << c.name;
        EXPECT_NEAR(alerts[0].toRemaining, c.to, 1e-9) << c.name;
    }
}

TEST(UsageAlertDetector, ResetTimeThatBarelyMovedIsNoRegeneration) {
    struct Case {
        const char* name;
        std::optional<Date> before;
        std::optional<Date> after;
        bool alerts;
    };
    const Case cases[] = {
        {"five hours later", base, base + 5h, true},
        {"600 s later", base, base + 600s, false},
        {"same time", base, base, false},
        {"earlier", base, base - 1h, false},
        {"601 s later", base, base + 601s, true},
        {"old one missing", std::nullopt, base, true},
        {"new one missing", base, std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto alerts = UsageAlertDetector::alerts(snapshot(UsageProvider::codex, {remaining(10, c.before)}),
                                                 snapshot(UsageProvider::codex, {remaining(90, c.after)}));
        EXPECT_EQ(alerts.size(), c.alerts ? 1u : 0u) << c.name;
        if (!alerts.empty()) {
            EXPECT_EQ(alerts[0].kind, Kind::regenerated) << c.name;
        }
    }
}

TEST(UsageAlertDetector, MatchesWindowsByIdAndCarriesTheNewWindow) {
    auto previous =
        snapshot(UsageProvider::claude, {remaining(60, base, "weekly", "Week"), remaining(30, base)});
    auto current = snapshot(UsageProvider::claude, {remaining(15, base + 1h, "session", "Session renamed"),
                                                    remaining(40, base, "weekly", "Week"),
                                                    remaining(1, base, "weekly-opus", "Week · Opus")});
    auto alerts = UsageAlertDetector::alerts(previous, current);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].kind, Kind::critical);
    EXPECT_EQ(alerts[0].windowTitle, "Session renamed");
    EXPECT_EQ(alerts[0].resetsAt, base + 1h);
    EXPECT_EQ(alerts[0].provider, UsageProvider::claude);
    EXPECT_EQ(alerts[1].kind, Kind::low);
    EXPECT_EQ(alerts[1].windowTitle, "Week");
    EXPECT_NE(alerts[0].id, alerts[1].id);
    EXPECT_FALSE(alerts[0].id.isNil());
}

TEST(UsageAlertDetector, WindowOnlyInOneSnapshotOrOtherProviderGivesNothing) {
    auto onlyOld = snapshot(UsageProvider::claude, {remaining(60, std::nullopt, "weekly")});
    auto onlyNew = snapshot(UsageProvider::claude, {remaining(10, std::nullopt, "session")});
    EXPECT_TRUE(UsageAlertDetector::alerts(onlyOld, onlyNew).empty());
    EXPECT_TRUE(UsageAlertDetector::alerts(snapshot(UsageProvider::claude, {remaining(60)}),
                                           snapshot(UsageProvider::codex, {remaining(10)}))
                    .empty());
}
