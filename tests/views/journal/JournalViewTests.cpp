#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "JournalItemList.h"
#include "JournalReveal.h"
#include "JournalView.h"
#include "L10n.h"
#include "SystemTimeZone.h"
#include "TempDir.h"

namespace quillmet {
namespace {

using namespace std::chrono;
using Kind = JournalEntry::Kind;
using Decision = JournalEntry::Decision;
using Source = JournalEntry::Source;
using Date = JournalEntry::Date;

// Wednesday 15 January 2025, 14:07:00 in Paris.
const Date now = Date(sys_days{year{2025} / January / 15} + hours{13} + minutes{7});

// Seconds count forward from the fixed moment, so a negative number is the past: at(-3600) is
// 13:07 in Paris.
Date at(double secondsFromNow) {
    return now + duration<double>(secondsFromNow);
}

// Defaults to a successful entry at the fixed moment without a decision, so a case names only what
// matters to it.
JournalEntry entry(Kind kind, std::string tool, std::string summary, Date date = now, bool failed = false,
                   std::optional<Decision> decision = std::nullopt,
                   std::optional<Source> source = std::nullopt) {
    return JournalEntry(UUID::random(), date, "s1", "quillmet", kind, std::move(tool), std::move(summary),
                        failed, decision, source);
}

// Tool and summary stay the same on purpose: whatever differs between two results comes from the
// decision, the source or the failure flag.
JournalEntry decision(std::optional<Decision> decision, std::optional<Source> source, bool failed = false) {
    return entry(Kind::decision, "Bash", "rm -rf build", now, failed, decision, source);
}

// Without a prompt the task stands for work nobody asked for in words, and without an end it is
// still running. The interrupted flag is independent of the end date, so a task can have both.
JournalTask task(std::optional<std::string> prompt, std::vector<JournalEntry> actions, Date startedAt,
                 std::optional<Date> endedAt, bool interrupted = false) {
    JournalTask made;
    // A new id for each task keeps CheckMemory, which lasts as long as the process, from treating
    // it as already played.
    made.id = UUID::random();
    made.prompt = std::move(prompt);
    made.actions = std::move(actions);
    made.startedAt = startedAt;
    made.endedAt = endedAt;
    made.interrupted = interrupted;
    return made;
}

// Every case in Paris; each test says its language.
class JournalViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy from createDefault belongs to the caller. adoptDefault takes ownership of what
        // it gets, so TearDown passes this copy on with release().
        previousZone.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Paris"));
    }
    void TearDown() override {
        icu::TimeZone::adoptDefault(previousZone.release());
        // Tests leave the language as their last check set it, so it is put back to English here.
        L10n::setEnglishForTesting(true);
    }

    std::unique_ptr<icu::TimeZone> previousZone;
};

// MARK: - Clock and day

TEST_F(JournalViewTest, ClockAndDayFollowTheLocale) {
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(JournalTime::clock(now), "14:07");
    EXPECT_EQ(JournalTime::day(now), "mercredi 15 janvier");
    L10n::setEnglishForTesting(true);
    // The locale's own clock: 12-hour with its (narrow no-break) space before PM.
    const std::string clock = JournalTime::clock(now);
    // Start and end are compared apart, so the test does not depend on which kind of space the
    // locale data puts between them.
    EXPECT_EQ(clock.substr(0, 4), "2:07");
    EXPECT_EQ(clock.substr(clock.size() - 2), "PM");
    EXPECT_EQ(JournalTime::day(now), "Wednesday, January 15");
}

TEST_F(JournalViewTest, RelativeDayWords) {
    struct Case {
        Date date;
        std::string french, english;
    };
    // The English clock text is taken from the function itself, as its space depends on the locale
    // data. What is tested here are the words around it.
    const std::string clock = [] {
        L10n::setEnglishForTesting(true);
        return JournalTime::clock(at(-3600));
    }();
    // An empty English text means that only the French one is compared. Going back 14 hours and 7
    // minutes from 14:07 gives midnight, so one minute either side is 00:01 today and 23:59
    // yesterday. Beyond yesterday the clock is dropped and the date stands alone, with each word
    // capitalised.
    const std::vector<Case> cases = {
        {at(-3600), "Aujourd'hui · 13:07", "Today · " + clock},
        // Later today, even in the future, is still today.
        {at(9 * 3600), "Aujourd'hui · 23:07", ""},
        // Just after midnight this morning, and just before it.
        {at(-(14 * 3600 + 7 * 60) + 60), "Aujourd'hui · 00:01", ""},
        {at(-(14 * 3600 + 7 * 60) - 60), "Hier · 23:59", ""},
        {at(-2 * 86400), "Lundi 13 Janvier", "Monday, January 13"},
        {at(10 * 86400), "Samedi 25 Janvier", "Saturday, January 25"},
    };
    for (const Case& c : cases) {
        L10n::setEnglishForTesting(false);
        EXPECT_EQ(JournalTime::relativeDay(c.date, now), c.french);
        L10n::setEnglishForTesting(true);
        if (!c.english.empty()) {
            EXPECT_EQ(JournalTime::relativeDay(c.date, now), c.english);
        }
    }
    L10n::setEnglishForTesting(true);
    // rfind from position 0 can match only at the start, so the result 0 means that the text
    // begins with this word.
    EXPECT_EQ(JournalTime::relativeDay(at(-86400), now).rfind("Yesterday · ", 0), 0u);
}

TEST_F(JournalViewTest, TimesFollowAChangeOfTheSystemZone) {
    const char* before = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    L10n::setEnglishForTesting(false);

    ::setenv("TZ", "Asia/Tokyo", 1);
    // follow() reads the system's zone again and returns a number that rises by one when the zone
    // has changed. The exact value depends on earlier calls, so later checks compare against this
    // one.
    const uint64_t tokyo = SystemTimeZone::follow();
    EXPECT_EQ(SystemTimeZone::identifier(), "Asia/Tokyo");
    // The moment itself stays at 13:07 UTC, and Tokyo is nine hours ahead.
    EXPECT_EQ(JournalTime::clock(now), "22:07");
    // 22:07 the day before in UTC: yesterday in Paris, this morning in Tokyo.
    EXPECT_EQ(JournalTime::relativeDay(at(-15 * 3600), now), "Aujourd'hui · 07:07");
    // Nothing moved: the same generation.
    EXPECT_EQ(SystemTimeZone::follow(), tokyo);

    ::setenv("TZ", "Europe/Paris", 1);
    EXPECT_EQ(SystemTimeZone::follow(), tokyo + 1);
    EXPECT_EQ(JournalTime::clock(now), "14:07");
    // The same instant again, 22:07 UTC on the day before. One hour ahead makes it 23:07, still
    // before midnight in Paris, so the word changes along with the clock.
    EXPECT_EQ(JournalTime::relativeDay(at(-15 * 3600), now), "Hier · 23:07");

    // TZ belongs to the process and not to the fixture, so the test restores it, unsetting it if
    // it was unset before.
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(JournalViewTest, CapitalisedEveryWord) {
    EXPECT_EQ(JournalTime::capitalized("mercredi 15 janvier"), "Mercredi 15 Janvier");
    // Letters after the first are lowered, and accented letters take part in both directions,
    // which a conversion limited to ASCII would miss.
    EXPECT_EQ(JournalTime::capitalized("éTÉ août"), "Été Août");
    EXPECT_EQ(JournalTime::capitalized(""), "");
}

// MARK: - Action rows

TEST_F(JournalViewTest, VerbsOfEveryKind) {
    struct Case {
        Kind kind;
        std::string french, english;
    };
    // Prompts, decisions and the two end kinds have no verb of their own and fall back to the one
    // for a plain tool.
    const std::vector<Case> cases = {
        {Kind::command, "Commande", "Command"},
        {Kind::edit, "Modifié", "Edited"},
        {Kind::write, "Créé", "Created"},
        {Kind::read, "Lu", "Read"},
        {Kind::web, "Web", "Web"},
        {Kind::mcp, "Outil MCP", "MCP tool"},
        {Kind::tool, "Outil", "Tool"},
        {Kind::prompt, "Outil", "Tool"},
        {Kind::decision, "Outil", "Tool"},
        {Kind::turnEnd, "Outil", "Tool"},
        {Kind::sessionEnd, "Outil", "Tool"},
    };
    for (const Case& c : cases) {
        L10n::setEnglishForTesting(false);
        EXPECT_EQ(ActionRow::verb(c.kind), c.french);
        L10n::setEnglishForTesting(true);
        EXPECT_EQ(ActionRow::verb(c.kind), c.english);
    }
}

TEST_F(JournalViewTest, DecisionDetails) {
    struct Case {
        std::optional<Decision> decision;
        std::optional<Source> source;
        std::string french, english;
    };
    // The source adds "from where" only for island, panel and notification. A timeout has its own
    // wording for the terminal, and an agent adds nothing to a blocked decision. Without a
    // decision the general word stands in its place, and without a source the first part stands
    // alone.
    const std::vector<Case> cases = {
        {Decision::allowed, Source::island, "Autorisé depuis l'île", "Allowed from the island"},
        {Decision::blocked, Source::panel, "Bloqué depuis le panneau", "Blocked from the panel"},
        {Decision::allowed, Source::notification, "Autorisé depuis une notification",
         "Allowed from a notification"},
        {Decision::terminal, Source::timeout, "Rendu au terminal (délai)",
         "Sent back to the terminal (timeout)"},
        {Decision::terminal, Source::island, "Laissé au terminal depuis l'île",
         "Left to the terminal from the island"},
        {Decision::terminal, std::nullopt, "Laissé au terminal", "Left to the terminal"},
        {Decision::cancelled, Source::agent, "Annulé par l'agent", "Cancelled by the agent"},
        {std::nullopt, Source::panel, "Décision depuis le panneau", "Decision from the panel"},
        {std::nullopt, std::nullopt, "Décision", "Decision"},
        {Decision::blocked, Source::agent, "Bloqué", "Blocked"},
    };
    for (const Case& c : cases) {
        // One entry serves both languages, since the text is worked out at each call and not
        // stored in the entry.
        const JournalEntry e = decision(c.decision, c.source);
        L10n::setEnglishForTesting(false);
        EXPECT_EQ(ActionRow::detail(e), c.french + " · 14:07");
        L10n::setEnglishForTesting(true);
        EXPECT_EQ(ActionRow::detail(e), c.english + " · " + JournalTime::clock(now));
    }
}

TEST_F(JournalViewTest, ToolDetailsNameTheToolAndAFailure) {
    L10n::setEnglishForTesting(false);
    // The long tool name is taken apart: mcp__github__create_issue shows as MCP and the server
    // name github, while a plain name such as Bash is shown as it is.
    EXPECT_EQ(ActionRow::detail(entry(Kind::mcp, "mcp__github__create_issue", "create issue")),
              "Outil MCP · MCP · github · 14:07");
    // The word for a failure comes after the tool and before the time, which stays last.
    EXPECT_EQ(ActionRow::detail(entry(Kind::command, "Bash", "make", now, true)),
              "Commande · Bash · échec · 14:07");
    EXPECT_EQ(ActionRow::detail(entry(Kind::edit, "Edit", "a.cpp")), "Modifié · Edit · 14:07");
    L10n::setEnglishForTesting(true);
    const std::string time = JournalTime::clock(now);
    EXPECT_EQ(ActionRow::detail(entry(Kind::mcp, "mcp__github__create_issue", "x")),
              "MCP tool · MCP · github · " + time);
    EXPECT_EQ(ActionRow::detail(entry(Kind::read, "Read", "x", now, true)), "Read · Read · failed · " + time);
}

TEST_F(JournalViewTest, BulletsAndSummaryRoles) {
    using Look = ActionBullet::Look;
    struct Case {
        JournalEntry entry;
        Look look;
        std::string symbol;
        bool monospaced;
    };
    // Tools that are not decisions take the drawn check when they succeed, and their symbol name
    // is then just the "minus" fallback. The last column is true for commands and decisions, whose
    // summaries are command lines, and false for edits and MCP tools.
    const std::vector<Case> cases = {
        // A failure wins over an allowed decision: red, never green.
        {decision(Decision::allowed, Source::island, true), Look::red, "xmark", true},
        {decision(Decision::allowed, Source::island), Look::green, "checkmark", true},
        {decision(Decision::blocked, Source::panel), Look::red, "xmark", true},
        {decision(Decision::terminal, Source::timeout), Look::gray, "minus", true},
        {decision(Decision::cancelled, Source::agent), Look::gray, "minus", true},
        {entry(Kind::command, "Bash", "ls"), Look::check, "minus", true},
        {entry(Kind::command, "Bash", "ls", now, true), Look::red, "xmark", true},
        {entry(Kind::edit, "Edit", "a.cpp"), Look::check, "minus", false},
        {entry(Kind::mcp, "mcp__x__y", "y"), Look::check, "minus", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActionBullet::look(c.entry), c.look) << c.entry.summary;
        EXPECT_EQ(ActionBullet::symbol(c.entry), c.symbol) << c.entry.summary;
        EXPECT_EQ(ActionRow::isMonospaced(c.entry), c.monospaced) << c.entry.summary;
    }
    // Bullets appear one after another: 350 ms for the first row and 60 ms more for each further
    // one, so row 3 waits 350 + 3 * 60 = 530 ms.
    EXPECT_EQ(ActionRow::bulletDelayMs(0), 350);
    EXPECT_EQ(ActionRow::bulletDelayMs(3), 530);
}

TEST_F(JournalViewTest, CheckOutlineAndSpinner) {
    // Width and height differ, so a mix-up of the axes would show. The corners lie at 5, 38 and 95
    // percent of the width and at 55, 88 and 15 percent of the height.
    const auto path = CheckShape::path(100, 200);
    ASSERT_EQ(path.size(), 3u);
    const CheckShape::Point expected[] = {{5, 110}, {38, 176}, {95, 30}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(path[i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(path[i].y, expected[i].y, 1e-9);
    }
    // The two ends of the animation: nothing at all at 0, and exactly the full path at 1.
    EXPECT_TRUE(CheckShape::trimmed(9, 9, 0).empty());
    EXPECT_EQ(CheckShape::trimmed(9, 9, 1), CheckShape::path(9, 9));
    // Halfway along: past the short first stroke, partway up the second.
    const auto half = CheckShape::trimmed(100, 100, 0.5);
    ASSERT_EQ(half.size(), 3u);
    EXPECT_GT(half[2].x, 38);
    EXPECT_LT(half[2].x, 95);
    // A tenth is about 14, still within the first stroke, so there are only two points and the
    // corner at x = 38 is not reached.
    const auto start = CheckShape::trimmed(100, 100, 0.1);
    ASSERT_EQ(start.size(), 2u);
    EXPECT_LT(start[1].x, 38);

    // One turn takes 1.2 seconds and starts at the top, at -90 degrees. After 0.6 seconds half a
    // turn has been added, which gives 90.
    EXPECT_DOUBLE_EQ(TaskBullet::spinnerAngle(0), -90);
    EXPECT_DOUBLE_EQ(TaskBullet::spinnerAngle(0.6), 90);
    // A thousand whole turns drop out and 0.3 seconds add a quarter turn, from -90 to 0. The
    // tolerance allows for rounding at such a large time.
    EXPECT_NEAR(TaskBullet::spinnerAngle(1.2 * 1000 + 0.3), 0, 1e-6);
}

// MARK: - Task rows

TEST_F(JournalViewTest, BulletStates) {
    // A missing end means running. With an end, the interrupted flag decides between the other two
    // states.
    EXPECT_EQ(TaskBullet::state(task("a", {}, at(-10), std::nullopt)), TaskBullet::State::running);
    EXPECT_EQ(TaskBullet::state(task("a", {}, at(-10), at(-5))), TaskBullet::State::done);
    EXPECT_EQ(TaskBullet::state(task("a", {}, at(-10), at(-5), true)), TaskBullet::State::interrupted);
}

TEST_F(JournalViewTest, MetaLines) {
    const JournalEntry command = entry(Kind::command, "Bash", "make");
    const JournalEntry failed = entry(Kind::command, "Bash", "make test", now, true);
    const JournalEntry blocked = decision(Decision::blocked, Source::island);
    const JournalEntry edit = entry(Kind::edit, "Edit", "a.cpp");
    struct Case {
        JournalTask task;
        std::string french, english;
    };
    // The order is counts, then duration or state, then failures, then the start time. The English
    // column leaves out the time, which is added in the loop. For the long case, 3900 seconds are
    // 65 minutes, so the task began at 13:02 and reads "1 h 05".
    const std::vector<Case> cases = {
        {task("a", {command}, at(-60), std::nullopt), "1 commande · en cours · 14:06",
         "1 command · in progress"},
        // Interrupted, although it has an end date.
        {task("a", {command}, at(-60), at(-30), true), "1 commande · interrompue · 14:06",
         "1 command · interrupted"},
        // Less than a second reads as one.
        {task("a", {edit}, at(-60), at(-59.6)), "1 fichier modifié · 1 s · 14:06", "1 file edited · 1 s"},
        {task("a", {command, edit}, at(-3900), at(0)), "1 commande · 1 fichier modifié · 1 h 05 · 13:02",
         "1 command · 1 file edited · 1 h 05"},
        // A blocked decision is no failure.
        {task("a", {blocked, failed}, at(-60), at(-10)), "1 commande · 1 permission · 50 s · 1 échec · 14:06",
         "1 command · 1 permission · 50 s · 1 failure"},
        {task("a", {failed, failed, failed}, at(-60), at(-10)), "3 commandes · 50 s · 3 échecs · 14:06",
         "3 commands · 50 s · 3 failures"},
        {task(std::nullopt, {}, at(-60), at(-10)), "Réponse sans action · 50 s · 14:06",
         "Reply with no action · 50 s"},
    };
    for (const Case& c : cases) {
        L10n::setEnglishForTesting(false);
        EXPECT_EQ(TaskRow::meta(c.task), c.french);
        L10n::setEnglishForTesting(true);
        // The clock shows when the task started, not when it ended.
        EXPECT_EQ(TaskRow::meta(c.task), c.english + " · " + JournalTime::clock(c.task.startedAt));
    }
}

TEST_F(JournalViewTest, TitleMessageAndResult) {
    L10n::setEnglishForTesting(true);
    const JournalTask agentWork = task(std::nullopt, {}, at(-60), at(-10));
    EXPECT_EQ(TaskRow::title(agentWork), "Agent work without a message");
    EXPECT_FALSE(TaskRow::message(agentWork));
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(TaskRow::title(agentWork), "Travail de l'agent sans message");

    // A prompt its title says in full shows no message, whatever the case.
    EXPECT_FALSE(TaskRow::message(task("fix the build", {}, at(-60), std::nullopt)));
    const std::string longPrompt =
        "Please add a clear button to the journal tab. It should ask before deleting anything at all.";
    // The title cannot hold this prompt in full, so the row offers the message, and it must be the
    // whole prompt, unshortened.
    const auto message = TaskRow::message(task(longPrompt, {}, at(-60), std::nullopt));
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, longPrompt);
    // Text inside tags does not count as a message, and the spaces around it do not make it one.
    EXPECT_FALSE(TaskRow::message(task("  <tag>x</tag> ", {}, at(-60), std::nullopt)));

    JournalTask finished = task("a", {}, at(-60), at(-10));
    finished.outcome = "All tests pass.";
    EXPECT_EQ(TaskRow::result(finished), "All tests pass.");
    JournalTask running = task("a", {}, at(-60), std::nullopt);
    // An outcome on a task without an end is held back until the task is over.
    running.outcome = "half";
    EXPECT_FALSE(TaskRow::result(running));
    // A finished task without an outcome gives nothing, not an empty text.
    EXPECT_FALSE(TaskRow::result(task("a", {}, at(-60), at(-10))));
}

TEST_F(JournalViewTest, ShownActionsAndTheOlderLine) {
    std::vector<JournalEntry> changes;
    for (int i = 0; i < 11; ++i)
        changes.push_back(entry(Kind::edit, "Edit", "file" + std::to_string(i)));
    // Eleven actions against a limit of eight: the newest eight stay, file3 to file10, and the
    // first three are only counted as older.
    const TaskRow::ShownActions shown =
        TaskRow::shownActions(task("a", changes, at(-60), std::nullopt), false);
    EXPECT_EQ(shown.older, 3u);
    ASSERT_EQ(shown.rows.size(), 8u);
    EXPECT_EQ(shown.rows.front().summary, "file3");
    EXPECT_EQ(shown.rows.back().summary, "file10");

    L10n::setEnglishForTesting(false);
    EXPECT_EQ(TaskRow::olderActions(3), "3 action(s) plus anciennes");
    L10n::setEnglishForTesting(true);
    EXPECT_EQ(TaskRow::olderActions(1), "1 older action(s)");

    // Changes only: the reads go, the rest keeps its order.
    const JournalEntry read = entry(Kind::read, "Read", "a.cpp");
    const JournalEntry web = entry(Kind::web, "WebFetch", "docs");
    const JournalEntry command = entry(Kind::command, "Bash", "make");
    const JournalEntry allowed = decision(Decision::allowed, Source::island);
    const JournalEntry mcp = entry(Kind::mcp, "mcp__x__y", "y");
    // Reading a file and fetching a page change nothing, so they are dropped. The command, the
    // decision and the MCP tool count as changes.
    const JournalTask mixed = task("a", {read, command, web, allowed, mcp}, at(-60), at(-1));
    EXPECT_EQ(TaskRow::actions(mixed, false).size(), 5u);
    const auto kept = TaskRow::actions(mixed, true);
    ASSERT_EQ(kept.size(), 3u);
    // Compared by id, which ties each row to the very entry that was put in and so proves the
    // order.
    EXPECT_EQ(kept[0].id, command.id);
    EXPECT_EQ(kept[1].id, allowed.id);
    EXPECT_EQ(kept[2].id, mcp.id);
    // A task that only read keeps no rows under the filter, and the result is an empty list.
    EXPECT_TRUE(TaskRow::actions(task("a", {read, read}, at(-60), at(-1)), true).empty());
}

// Decides whether a row shows its check from the start or has yet to play it.
TEST_F(JournalViewTest, FirstCheckedFollowsRecencyAndMemory) {
    struct Case {
        const char* name;
        JournalTask task;
        bool checked;
    };
    // The limit of two minutes belongs to the old side: 119 seconds still plays, 120 is checked at
    // once. An interrupted task is settled from the start however recent it is, and a running one
    // is not.
    const std::vector<Case> cases = {
        {"running", task("a", {}, at(-300), std::nullopt), false},
        {"ended 119 s ago", task("a", {}, at(-300), at(-119)), false},
        {"ended 120 s ago", task("a", {}, at(-300), at(-120)), true},
        {"ends in the future", task("a", {}, at(-300), at(30)), false},
        {"interrupted just now", task("a", {}, at(-300), at(-1), true), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskRow::firstChecked(c.task, now), c.checked) << c.name;

    // Once played, a recent task starts checked in every later row.
    const JournalTask recent = task("a", {}, at(-300), at(-5));
    EXPECT_FALSE(TaskRow::firstChecked(recent, now));
    // Asking to play also records the task at once, without waiting for the delay. A second row
    // made in the meantime therefore starts checked and does not play it again.
    EXPECT_EQ(TaskRow::playIfNeeded(recent, false, false), TaskRow::Play::checkAfterDelay);
    EXPECT_TRUE(CheckMemory::played().contains(recent.id));
    EXPECT_TRUE(TaskRow::firstChecked(recent, now));
}

// The second argument says whether the row is already checked, the third whether motion is
// reduced.
TEST_F(JournalViewTest, PlayingTheCheck) {
    using Play = TaskRow::Play;
    const JournalTask running = task("a", {}, at(-300), std::nullopt);
    const JournalTask interrupted = task("a", {}, at(-300), at(-1), true);
    const JournalTask done = task("a", {}, at(-300), at(-1));
    EXPECT_EQ(TaskRow::playIfNeeded(running, false, false), Play::nothing);
    EXPECT_EQ(TaskRow::playIfNeeded(interrupted, false, false), Play::nothing);
    // This call has to come before the one that plays, because the next line checks that an
    // already checked row leaves no trace in the memory.
    EXPECT_EQ(TaskRow::playIfNeeded(done, true, false), Play::nothing);
    EXPECT_FALSE(CheckMemory::played().contains(done.id));
    // With reduce motion at once, and still remembered.
    EXPECT_EQ(TaskRow::playIfNeeded(done, false, true), Play::checkNow);
    EXPECT_TRUE(CheckMemory::played().contains(done.id));
    // Tasks that play nothing are not recorded, so the running one can still play its check once
    // it ends.
    EXPECT_FALSE(CheckMemory::played().contains(running.id));
    EXPECT_FALSE(CheckMemory::played().contains(interrupted.id));
}

// MARK: - Session blocks

JournalSessionGroup group(size_t tasks, size_t done, bool finished) {
    // Makes a session with the given number of tasks, the first `done` of them ended and the
    // others running. `finished` ends the session itself and leaves its tasks as they are.
    JournalSessionGroup made;
    made.id = "s1";
    made.project = "quillmet";
    // Starts and ends move on by one second per task, which keeps the tasks in time order.
    for (size_t i = 0; i < tasks; ++i)
        made.tasks.push_back(task("t" + std::to_string(i), {}, at(-1000.0 + double(i)),
                                  i < done ? std::optional<Date>(at(-900.0 + double(i))) : std::nullopt));
    if (finished) made.endedAt = at(-10);
    made.lastActivity = at(-10);
    return made;
}

TEST_F(JournalViewTest, HiddenTasksAndTheEarlierButton) {
    // A folded block shows the last three tasks, so four tasks hide one. The second argument says
    // that the user asked for all of them.
    EXPECT_EQ(SessionBlock::hiddenCount(group(4, 4, false), false), 1u);
    EXPECT_EQ(SessionBlock::hiddenCount(group(4, 4, false), true), 0u);
    EXPECT_EQ(SessionBlock::hiddenCount(group(3, 3, false), false), 0u);
    // The count is unsigned, so an empty session must give zero and not wrap around below it.
    EXPECT_EQ(SessionBlock::hiddenCount(group(0, 0, true), false), 0u);
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(SessionBlock::showEarlier(1), "Afficher 1 tâche(s) précédente(s)");
    L10n::setEnglishForTesting(true);
    EXPECT_EQ(SessionBlock::showEarlier(4), "Show 4 earlier task(s)");
}

TEST_F(JournalViewTest, FirstExpanded) {
    const JournalTask done = task("a", {}, at(-300), at(-200));
    const JournalTask running = task("a", {}, at(-300), std::nullopt);
    struct Case {
        const char* name;
        // A reference is enough, as both tasks above outlive the table.
        const JournalTask& task;
        size_t index, visible;
        bool finished, expanded;
    };
    // `visible` is the number of rows shown, so index 2 of 3 is the last one. A running task opens
    // wherever it stands. A finished one opens only as the last row of a session that goes on.
    const std::vector<Case> cases = {
        {"running task, finished session", running, 0, 3, true, true},
        {"running task, not last", running, 1, 3, false, true},
        {"done, last, session going on", done, 2, 3, false, true},
        {"done, last, session ended", done, 2, 3, true, false},
        {"done, not last", done, 0, 3, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionBlock::firstExpanded(c.task, c.index, c.visible, c.finished), c.expanded) << c.name;
}

TEST_F(JournalViewTest, SessionStatusCountsEveryTask) {
    L10n::setEnglishForTesting(false);
    // The total is the number of tasks in the group, not the three that a folded block shows. An
    // ended session gives a word in place of the count.
    EXPECT_EQ(SessionStatus::text(group(5, 4, false)), "4/5 faites");
    EXPECT_EQ(SessionStatus::text(group(5, 5, true)), "Terminée");
    L10n::setEnglishForTesting(true);
    EXPECT_EQ(SessionStatus::text(group(5, 4, false)), "4/5 done");
    EXPECT_EQ(SessionStatus::text(group(2, 2, true)), "Ended");
}

// MARK: - The tab

TEST_F(JournalViewTest, ProjectsAndTheFilter) {
    // Makes one prompt per session at a chosen time, so every call with a new session name becomes
    // a group of its own.
    auto in = [](std::string session, std::string project, double when) {
        return JournalEntry(UUID::random(), at(when), std::move(session), std::move(project), Kind::prompt,
                            "Prompt", "hello there", false);
    };
    const std::vector<JournalEntry> journal = {in("a", "zeta", -50), in("b", "Session", -40),
                                               in("c", "Alpha", -30), in("d", "alpha", -20),
                                               in("e", "zeta", -10)};
    // Each project appears once, sorted by character code: capitals come before small letters, so
    // "Alpha" and "alpha" are two names that do not stand together.
    EXPECT_EQ(JournalView::projects(journal),
              (std::vector<std::string>{"Alpha", "Session", "alpha", "zeta"}));
    EXPECT_TRUE(JournalView::projects({}).empty());

    const auto all = JournalView::sessions(journal, std::nullopt);
    ASSERT_EQ(all.size(), 5u);
    // The newest session comes first, although the journal is given oldest first.
    EXPECT_EQ(all.front().id, "e");
    const auto zeta = JournalView::sessions(journal, std::string("zeta"));
    ASSERT_EQ(zeta.size(), 2u);
    EXPECT_EQ(zeta[0].id, "e");
    EXPECT_EQ(zeta[1].id, "a");
    // A project without entries gives an empty list, not the unfiltered one.
    EXPECT_TRUE(JournalView::sessions(journal, std::string("gone")).empty());

    L10n::setEnglishForTesting(false);
    EXPECT_EQ(JournalView::projectLabel(std::nullopt), "Tous les projets");
    EXPECT_EQ(JournalView::projectLabel(std::string("zeta")), "zeta");
    // The argument says whether the journal as a whole is empty. Otherwise the title speaks of the
    // project.
    EXPECT_EQ(JournalView::emptyTitle(true), "Rien pour l'instant");
    EXPECT_EQ(JournalView::emptyTitle(false), "Aucune entrée pour ce projet");
    L10n::setEnglishForTesting(true);
    EXPECT_EQ(JournalView::projectLabel(std::nullopt), "All projects");
    EXPECT_EQ(JournalView::emptyTitle(true), "Nothing yet");
    EXPECT_EQ(JournalView::emptyTitle(false), "No entries for this project");
}

// The confirmation counts what clearing deletes of what a user could see:
// the whole file (far more than memory holds), but not its damaged lines, the
// harness's own tools or the host's prompts.
TEST_F(JournalViewTest, TheClearMessageCountsTheEntriesAUserCanSee) {
    test::TempDir dir;
    EXPECT_EQ(JournalView::shownEntriesInFile(dir / "missing.jsonl"), 0u);
    std::string file;
    for (int i = 0; i < 2500; ++i)
        file += *entry(Kind::command, "Bash", "echo " + std::to_string(i)).line();
    file += "{\"cut short\n";                                  // damaged by a crash
    file += "\xFF\xFE not UTF-8\n";                            // damaged bytes
    file += "\n\n";                                            // blank lines
    file += *entry(Kind::tool, "TodoWrite", "3 todos").line(); // harness noise
    file += *entry(Kind::prompt, "Prompt", "<system-reminder>x</system-reminder>").line();
    file += std::string(JournalView::longestLine + 10, 'x') + "\n"; // over-long
    file += *entry(Kind::prompt, "Prompt", "last, without a line end").line();
    file.pop_back();
    test::writeFile(dir / "journal.jsonl", file);
    EXPECT_EQ(JournalView::shownEntriesInFile(dir / "journal.jsonl"), 2501u);
    // Counted in stretches side by side, wherever their edges fall in a line.
    for (unsigned parts : {2u, 3u, 7u, 64u})
        EXPECT_EQ(JournalView::shownEntriesInFile(dir / "journal.jsonl", parts), 2501u) << parts;
    EXPECT_EQ(JournalView::entriesToClear(dir / "journal.jsonl", 1000), 2501u);
    // Memory's entries count when the file cannot be read (or lost writes).
    EXPECT_EQ(JournalView::entriesToClear(dir / "missing.jsonl", 12), 12u);
    EXPECT_EQ(
        JournalView::shownCount({entry(Kind::command, "Bash", "ls"), entry(Kind::tool, "TodoWrite", "")}),
        1u);
    // A FIFO in the journal's place is no journal, and never blocks.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(JournalView::shownEntriesInFile(dir / "fifo"), 0u);

    L10n::setEnglishForTesting(false);
    EXPECT_EQ(
        JournalView::clearMessage(1000000),
        "Les 1\u202f000\u202f000 entrées enregistrées sur cet ordinateur seront supprimées. Cette action "
        "est irréversible.");
    EXPECT_EQ(JournalView::clearMessage(1),
              "L'entrée enregistrée sur cet ordinateur sera supprimée. Cette action est irréversible.");
    EXPECT_EQ(
        JournalView::clearMessage(12),
        "Les 12 entrées enregistrées sur cet ordinateur seront supprimées. Cette action est irréversible.");
    L10n::setEnglishForTesting(true);
    EXPECT_EQ(JournalView::clearMessage(1000000),
              "The 1,000,000 entries saved on this computer will be deleted. This can't be undone.");
    EXPECT_EQ(JournalView::clearMessage(2500),
              "The 2,500 entries saved on this computer will be deleted. This can't be undone.");
    EXPECT_EQ(JournalView::clearMessage(1),
              "The one entry saved on this computer will be deleted. This can't be undone.");
}

TEST(JournalReveal, TheFileIsNamedByItsURI) {
    // The space in the folder name must be written as %20 for the text to be a valid URI. The
    // result is a list, though there is a single file.
    EXPECT_EQ(JournalReveal::itemUris("/home/ann/my notes/.quillmet/journal.jsonl"),
              QStringList{"file:///home/ann/my%20notes/.quillmet/journal.jsonl"});
    // Only the folder remains, without the file name. toLocalFile turns the URL back into a plain
    // path for the comparison.
    EXPECT_EQ(JournalReveal::folderUrl("/home/ann/.quillmet/journal.jsonl").toLocalFile(),
              "/home/ann/.quillmet");
}

// MARK: - Keyed item lists

TEST(JournalItemList, RowsKeepTheirItemsAcrossRebuilds) {
    JournalItemList list;
    int made = 0, updated = 0;
    // Called for a key that has no item yet, whereas update is called for a key whose item is
    // kept. The counters tell the two apart.
    auto make = [&](size_t) {
        ++made;
        return new QObject;
    };
    auto update = [&](QObject*, size_t) { ++updated; };
    list.sync({"a", "b", "c"}, make, update);
    ASSERT_EQ(list.count(), 3);
    // Guarded pointers, so the comparisons below do not rely on addresses of objects that may have
    // been deleted.
    QPointer<QObject> a = list.get(0), b = list.get(1), c = list.get(2);

    // "c" moves to the front, "b" goes, "d" comes.
    int moves = 0, removes = 0, inserts = 0;
    // Connected after the first sync, so its three insertions are not counted.
    QObject::connect(&list, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    QObject::connect(&list, &QAbstractItemModel::rowsRemoved, [&] { ++removes; });
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    list.sync({"c", "a", "d"}, make, update);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.get(0), c.data());
    EXPECT_EQ(list.get(1), a.data());
    EXPECT_EQ(list.keyAt(2), "d");
    // Three items from the first sync and one for "d". Only "c" and "a" were kept, which makes two
    // updates, so a new item gets no update of its own.
    EXPECT_EQ(made, 4);
    EXPECT_EQ(updated, 2);
    // One signal for each real change, with no reset of the whole list. This is what lets a view
    // keep the rows it already has.
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(removes, 1);
    EXPECT_EQ(inserts, 1);

    // A repeated key stands for two rows.
    list.sync({"c", "c"}, make, update);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.get(0), c.data());
    EXPECT_NE(list.get(1), c.data());
    list.sync({}, make, update);
    EXPECT_EQ(list.count(), 0);
}

} // namespace
} // namespace quillmet
