/*
 * Checks the text, symbols, tints, countdown arithmetic, outline and window placement behind the
 * island's cards by calling static functions and small value types with fixed inputs. No window,
 * store or running clock takes part: where time matters, the test passes the instant in. The tests
 * share the instant t0 and the alert() builder, neither of which carries state from one test to
 * the next. The language setting does carry over, so French expectations run inside inFrench(),
 * which puts English back for the assertions that follow.
 */
#include <gtest/gtest.h>

#include "CountdownRing.h"
#include "IslandChoiceConfirmation.h"
#include "IslandConfirmation.h"
#include "IslandController.h"
#include "IslandRequest.h"
#include "IslandShape.h"
#include "IslandUsageAlert.h"
#include "IslandView.h"
#include "L10n.h"
#include "RelativeTime.h"
#include "Theme.h"
#include "ToolGlyph.h"

#include <chrono>

namespace quillmet {
namespace {

using namespace std::chrono_literals;
using Date = std::chrono::system_clock::time_point;
// A fixed instant keeps results independent of when the tests run; deadlines and resets are
// written as offsets from it.
const Date t0 = Date(std::chrono::seconds(1'773'500'000));

// Runs the body in French, then restores English.
template <typename Body> void inFrench(Body body) {
    // The switch is global, so English expectations must stay outside the body. A failed ASSERT
    // inside a lambda body returns from that lambda alone, and English is still restored.
    L10n::setEnglishForTesting(false);
    body();
    L10n::setEnglishForTesting(true);
}

TEST(ToolGlyph, FollowsTheJournalKindOfTheTool) {
    // "bash" differs from "Bash" by case alone and must get the same raised hand as "?", so tool
    // names are matched case-sensitively.
    const std::pair<const char*, const char*> cases[] = {
        {"Bash", "terminal.fill"},
        {"MultiEdit", "pencil"},
        {"apply_patch", "pencil"},
        {"Write", "doc.badge.plus"},
        {"Grep", "doc.text.magnifyingglass"},
        {"WebFetch", "globe"},
        {"mcp__github__create", "puzzlepiece.extension.fill"},
        {"Task", "hand.raised.fill"},
        {"bash", "hand.raised.fill"},
        {"?", "hand.raised.fill"},
    };
    // The rows share one assertion, so the tool name is streamed to tell which row failed.
    for (const auto& [tool, symbol] : cases)
        EXPECT_EQ(ToolGlyph::symbol(tool), symbol) << tool;
}

TEST(CountdownRing, ReadsTheRemainingTimeOnTheRingsOwnClock) {
    // A deadline under a second after arrival still counts over one second.
    auto reading = CountdownRing::at(t0, t0 + 400ms, t0, 1);
    // The real span is 0.4 s, but the total is raised to 1, so the fraction is 0.4 / 1 instead of
    // a full ring.
    EXPECT_DOUBLE_EQ(reading.total, 1);
    EXPECT_NEAR(reading.fraction, 0.4, 1e-9);
    EXPECT_EQ(reading.number, 1);

    // 12.2 s left shows 13.
    reading = CountdownRing::at(t0, t0 + 60s, t0 + 47800ms, 1);
    // 60 - 47.8 = 12.2. The number rounds up, so 0 is not shown while time remains.
    EXPECT_NEAR(reading.remaining, 12.2, 1e-9);
    EXPECT_EQ(reading.number, 13);
    EXPECT_EQ(CountdownRing::help(reading.number), "Back to the terminal in 13s");
    inFrench([] { EXPECT_EQ(CountdownRing::help(13), "Rendu au terminal dans 13 s"); });

    // Past the deadline: no arc, and 0.
    reading = CountdownRing::at(t0, t0 + 60s, t0 + 75s, 1);
    // 60 - 75 leaves -15 s, which unclamped would be a fraction of -0.25 and a negative number.
    EXPECT_EQ(reading.fraction, 0);
    EXPECT_EQ(reading.number, 0);

    // At half speed the ring has used 20 s of its 60 after 40 real seconds.
    reading = CountdownRing::at(t0, t0 + 60s, t0 + 40s, 0.5);
    // The speed scales elapsed time, not the total: 40 * 0.5 = 20 used, 60 - 20 = 40 left, still
    // divided by 60.
    EXPECT_NEAR(reading.remaining, 40, 1e-9);
    EXPECT_NEAR(reading.fraction, 40.0 / 60, 1e-9);

    // A clock before the arrival never overfills the ring.
    EXPECT_LE(CountdownRing::at(t0, t0 + 60s, t0 - 10s, 1).fraction, 1);
}

TEST(IslandRequest, NamesTheSessionOrFallsBack) {
    AgentSession session("abc", t0);
    session.cwd = "/Users/ana/dev/shop";
    session.agent = "Codex";
    // The title is the last component of the working directory, not the session id "abc".
    EXPECT_EQ(IslandRequest::title(session), "shop");
    EXPECT_EQ(IslandRequest::subtitle(session, "Bash"), "Codex · Bash · asking for permission");
    // Without a session, the title and the agent name each have their own placeholder, while the
    // tool is still named.
    EXPECT_EQ(IslandRequest::title(std::nullopt), "Session");
    EXPECT_EQ(IslandRequest::subtitle(std::nullopt, "Edit"), "Agent · Edit · asking for permission");
    inFrench([&] {
        EXPECT_EQ(IslandRequest::subtitle(session, "Bash"), "Codex · Bash · demande ta permission");
        EXPECT_EQ(IslandRequest::badgeHelp(3), "3 autre(s) demande(s) en attente");
    });
    // Nobody else waiting gives an empty badge, not "+0".
    EXPECT_EQ(IslandRequest::badge(0), "");
    EXPECT_EQ(IslandRequest::badge(3), "+3");
    EXPECT_EQ(IslandRequest::badgeHelp(3), "3 more request(s) waiting");
}

// Each call draws a new id, so alerts with equal values can still be told apart, which the mode
// test relies on. The window title is fixed to "Week", which the title expectation includes.
UsageAlert alert(UsageAlert::Kind kind, double from, double to, std::optional<Date> resetsAt,
                 UsageProvider provider = UsageProvider::claude) {
    UsageAlert made;
    made.id = UUID::random();
    made.kind = kind;
    made.provider = provider;
    made.windowTitle = "Week";
    made.fromRemaining = from;
    made.toRemaining = to;
    made.resetsAt = resetsAt;
    return made;
}

TEST(IslandUsageAlert, WordsEachKind) {
    using Kind = UsageAlert::Kind;
    const Date reset = t0 + 2h + 10min;
    EXPECT_EQ(IslandUsageAlert::title(alert(Kind::low, 53, 47, reset)), "Claude · Week");
    // The text names a threshold, not the share itself: 47 left reads as under 50%, 18 as under
    // 20%. The reset wording comes from RelativeTime itself, so this checks how the parts are
    // joined and not how the time is phrased.
    EXPECT_EQ(IslandUsageAlert::subtitle(alert(Kind::low, 53, 47, reset), t0),
              "Under 50% left · resets " + RelativeTime::reset(reset, t0));
    EXPECT_EQ(IslandUsageAlert::subtitle(alert(Kind::critical, 24, 18, std::nullopt), t0), "Under 20% left");
    // A regenerated window never names its reset.
    EXPECT_EQ(IslandUsageAlert::subtitle(alert(Kind::regenerated, 6, 100, reset), t0),
              "Limit reset · 100% available");
    // 99.5 is rounded to 100 before it is printed.
    EXPECT_EQ(IslandUsageAlert::subtitle(alert(Kind::regenerated, 6, 99.5, std::nullopt), t0),
              "Limit reset · 100% available");
    inFrench([&] {
        EXPECT_EQ(IslandUsageAlert::subtitle(alert(Kind::critical, 24, 18, std::nullopt), t0),
                  "Moins de 20 % restant");
        EXPECT_EQ(IslandUsageAlert::subtitle(alert(Kind::low, 53, 47, reset), t0),
                  "Moins de 50 % restant · réinit. " + RelativeTime::reset(reset, t0));
        EXPECT_EQ(IslandUsageAlert::subtitle(alert(Kind::regenerated, 6, 100, std::nullopt), t0),
                  "Limite régénérée · 100 % disponible");
    });
}

TEST(IslandUsageAlert, AsksAboutTheWorkingSessions) {
    // A single session is worded without a count; from several on, the number leads the sentence
    // and the verb changes.
    EXPECT_EQ(IslandUsageAlert::question("Claude Code", 1), "Claude Code is still working. What now?");
    EXPECT_EQ(IslandUsageAlert::question("Claude Code", 3),
              "3 Claude Code sessions are still working. What now?");
    inFrench([] {
        EXPECT_EQ(IslandUsageAlert::question("Claude Code", 1),
                  "Claude Code travaille encore. On fait quoi ?");
        EXPECT_EQ(IslandUsageAlert::question("Claude Code", 3),
                  "3 sessions Claude Code travaillent encore. On fait quoi ?");
    });

    using Kind = UsageAlert::Kind;
    const UsageAlert critical = alert(Kind::critical, 24, 18, std::nullopt);
    // Choices need both a critical alert and at least one working session; the next two lines
    // remove one condition at a time.
    EXPECT_TRUE(IslandUsageAlert::hasChoices(critical, 1));
    EXPECT_FALSE(IslandUsageAlert::hasChoices(critical, 0));
    EXPECT_FALSE(IslandUsageAlert::hasChoices(alert(Kind::low, 53, 47, std::nullopt), 2));
    EXPECT_EQ(IslandUsageAlert::tooltip(false), "Click to dismiss");
    EXPECT_EQ(IslandUsageAlert::tooltip(true), "");

    // A given agent name wins over the provider's; with a null pointer the provider supplies the
    // name.
    const std::string agent = "Codex";
    EXPECT_EQ(IslandUsageAlert::agentName(critical, &agent), "Codex");
    EXPECT_EQ(IslandUsageAlert::agentName(alert(Kind::critical, 24, 18, std::nullopt, UsageProvider::cursor),
                                          nullptr),
              "Cursor");
}

TEST(IslandUsageAlert, TintsByTheExactShareAndRoundsTheNumber) {
    using Tint = IslandUsageAlert::Tint;
    // The number is rounded but the tint is not: 34.9 would print as 35, yet it stays warn while
    // 35 itself is gauge.
    EXPECT_EQ(IslandUsageAlert::number(19.5), 20);
    EXPECT_EQ(IslandUsageAlert::tint(19.5), Tint::crit);
    EXPECT_EQ(IslandUsageAlert::tint(24), Tint::warn);
    EXPECT_EQ(IslandUsageAlert::tint(34.9), Tint::warn);
    EXPECT_EQ(IslandUsageAlert::tint(35), Tint::gauge);
    EXPECT_EQ(IslandUsageAlert::number(46.5), 47);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion; it reads as 0.
    EXPECT_EQ(IslandUsageAlert::number(std::nan("")), 0);
    EXPECT_EQ(IslandUsageAlert::tintColor(18), Theme::crit(true));

    using Kind = UsageAlert::Kind;
    EXPECT_EQ(IslandUsageAlert::symbol(Kind::low), "gauge.with.dots.needle.33percent");
    EXPECT_EQ(IslandUsageAlert::symbol(Kind::critical), "exclamationmark.triangle.fill");
    EXPECT_EQ(IslandUsageAlert::symbol(Kind::regenerated), "arrow.clockwise");
    EXPECT_EQ(IslandUsageAlert::tileColor(Kind::regenerated), Theme::colors(true).green);
}

TEST(IslandConfirmations, WordTheDecisionAndTheBrake) {
    EXPECT_EQ(IslandConfirmation::title(true), "Allowed");
    EXPECT_EQ(IslandConfirmation::title(false), "Blocked");
    EXPECT_EQ(IslandConfirmation::symbol(true), "checkmark.circle.fill");
    EXPECT_EQ(IslandConfirmation::symbol(false), "xmark.circle.fill");
    EXPECT_EQ(IslandChoiceConfirmation::title(UsageChoice::pause), "Pausing at the next tool");
    EXPECT_EQ(IslandChoiceConfirmation::title(UsageChoice::finishStep), "Finishing the current step");
    EXPECT_EQ(IslandChoiceConfirmation::symbol(UsageChoice::pause), "pause.circle.fill");
    EXPECT_EQ(IslandChoiceConfirmation::symbol(UsageChoice::finishStep), "flag.checkered.circle.fill");
    EXPECT_EQ(IslandChoiceConfirmation::count(1), "1 agent");
    EXPECT_EQ(IslandChoiceConfirmation::count(3), "3 agents");
    // Zero takes the plural; 1 is the singular case.
    EXPECT_EQ(IslandChoiceConfirmation::count(0), "0 agents");
    inFrench([] {
        EXPECT_EQ(IslandConfirmation::title(true), "Autorisé");
        EXPECT_EQ(IslandChoiceConfirmation::title(UsageChoice::finishStep), "Finit l’étape en cours");
        EXPECT_EQ(IslandChoiceConfirmation::count(3), "3 agents");
    });
}

TEST(IslandView, ShowsTheFirstOfRequestDecisionChoiceAlert) {
    using Kind = IslandView::Mode::Kind;
    PendingRequest request{UUID::random(), "s", "Bash", "ls", t0, t0 + 60s};
    PendingRequest second{UUID::random(), "s", "Edit", "x", t0, t0 + 60s};
    const SessionStore::DecisionFeedback decision{UUID::random(), true, "shop", "ls"};
    const SessionStore::ChoiceFeedback choice{UUID::random(), UsageChoice::pause, 1};
    // The low alert comes before the critical one so that the fourth case shows queue order
    // deciding, not severity.
    const UsageAlert first = alert(UsageAlert::Kind::low, 53, 47, std::nullopt);
    const UsageAlert later = alert(UsageAlert::Kind::critical, 24, 18, std::nullopt);

    struct Case {
        std::vector<PendingRequest> pending;
        std::optional<SessionStore::DecisionFeedback> decision;
        std::optional<SessionStore::ChoiceFeedback> choice;
        std::vector<UsageAlert> alerts;
        IslandView::Mode mode;
    };
    // Each row drops the source that won the row before, so the next in precedence must surface
    // with its own id. The last row has nothing left and expects a default Mode.
    const Case cases[] = {
        {{request, second}, decision, choice, {first}, {Kind::request, request.id}},
        {{}, decision, choice, {first}, {Kind::confirmation, decision.id}},
        {{}, std::nullopt, choice, {first, later}, {Kind::choice, choice.id}},
        {{}, std::nullopt, std::nullopt, {first, later}, {Kind::usageAlert, first.id}},
        {{}, std::nullopt, std::nullopt, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IslandView::mode(c.pending, c.decision, c.choice, c.alerts), c.mode);
    // The height counts only together with a housing; without one the same 32 is ignored.
    EXPECT_EQ(IslandView::topInset(true, 32), 32);
    EXPECT_EQ(IslandView::topInset(false, 32), 0);
}

TEST(IslandShape, RoundsTheBottomAndSquaresTheTopUnderAHousing) {
    // The radius is 28 or half the height, whichever is smaller: 60 / 2 = 30 keeps 28, 40 / 2
    // gives 20. An inset of 5 then brings 20 down to 15.
    EXPECT_DOUBLE_EQ(IslandShape{}.radius(QRectF(0, 0, 440, 60)), 28);
    EXPECT_DOUBLE_EQ(IslandShape{}.radius(QRectF(0, 0, 440, 40)), 20);
    EXPECT_DOUBLE_EQ(IslandShape{}.insetBy(5).radius(QRectF(0, 0, 440, 40)), 15);

    const QRectF rect(20, 0, 440, 150);
    // The first field squares the top corners, the second is the inset. The rectangle covers x
    // from 20 to 460, so the probes at x = 21 lie just inside its left edge.
    const QRegion rounded = IslandShape{false, 0}.region(rect);
    const QRegion flush = IslandShape{true, 0}.region(rect);
    EXPECT_TRUE(rounded.contains(QPoint(240, 75)));
    // The corners' outside belongs to neither; the top ones only to the flush shape.
    EXPECT_FALSE(rounded.contains(QPoint(21, 148)));
    // With a radius of 28 the lower left arc is centred on (48, 122). This point is about 37 away
    // from it, so it is cut off even though the rectangle contains it.
    EXPECT_FALSE(flush.contains(QPoint(21, 148)));
    EXPECT_FALSE(rounded.contains(QPoint(21, 1)));
    EXPECT_TRUE(flush.contains(QPoint(21, 1)));
    // Left of the rectangle altogether, at mid-height where no corner plays a part.
    EXPECT_FALSE(rounded.contains(QPoint(10, 75)));
    EXPECT_TRUE(IslandShape{}.region(QRectF()).isEmpty());
}

TEST(IslandController, PlacesTheIslandUnderTheHousingOrTheTopPanel) {
    // A screen with a 32 pt camera housing: flush from the top, one level up.
    IslandScreen notched{QRectF(0, 0, 1512, 982), QRectF(0, 32, 1512, 950), 32};
    // The screen is given as its full frame, its visible frame and the housing height.
    IslandPlacement placed = IslandController::placement(notched);
    EXPECT_TRUE(placed.hasNotch);
    EXPECT_EQ(placed.notchHeight, 32);
    EXPECT_EQ(placed.level, 26);
    // The centre is 1512 / 2 = 756, less half the width of 480 gives 516. The top is 0, from the
    // full frame, not 32 from the visible one.
    EXPECT_EQ(placed.frame, QRect(516, 0, 480, 260));

    // Without one: 6 pt under the visible frame's top.
    IslandScreen plain{QRectF(0, 0, 1513, 900), QRectF(0, 27, 1513, 873), 0};
    placed = IslandController::placement(plain);
    EXPECT_FALSE(placed.hasNotch);
    EXPECT_EQ(placed.notchHeight, 0);
    EXPECT_EQ(placed.level, 25);
    // A centre of 756.5 gives 516.5, rounded away from zero.
    EXPECT_EQ(placed.frame, QRect(517, 33, 480, 260));

    // A screen left of the primary one rounds away from zero too.
    IslandScreen left{QRectF(-1511, 0, 1511, 900), QRectF(-1511, 0, 1511, 900), 0};
    // The centre is -1511 + 755.5 = -755.5, less 240 gives -995.5, hence -996. Rounding halves
    // upwards would give -995 here while still passing the 516.5 case above.
    EXPECT_EQ(IslandController::placement(left).frame.x(), -996);
}

} // namespace
} // namespace quillmet
