/*
 * Holds the demonstration data to fixed tables: sessions, the pending request, the journal, usage
 * windows and alerts. The dated builders receive the current time as an argument, so the tables
 * store offsets in seconds from one constant instant. The last test loads the same data into a
 * store and checks that seeding again replaces what was there. Texts are expected in English, so
 * the one test that switches to French has to switch back.
 */
#include <gtest/gtest.h>

#include "DemoData.h"
#include "L10n.h"
#include "StoreFixture.h"

#include <set>

namespace quillmet {
namespace {

using namespace std::chrono_literals;
using Date = DemoData::Date;

// The result is signed: a point four seconds before the reference gives -4. The second type is
// left open so that time points of another precision on the same clock are accepted too.
template <typename Later> double secondsBetween(Date from, Later to) {
    return std::chrono::duration<double>(to - from).count();
}

// A fixed instant in whole seconds instead of the real clock, so each run compares the same dates.
const Date now = Date(std::chrono::seconds(1'800'000'000));

TEST(DemoDataSessions, FollowTheTable) {
    // The last argument says whether a request is waiting. With true the first session waits for
    // permission; with false, as checked at the end of this test, it is simply working.
    const auto sessions = DemoData::sessions(now, "/home/ada", true);
    // Stops the test on a wrong size, because the loop below indexes three sessions without
    // checking.
    ASSERT_EQ(sessions.size(), 3u);
    // Times are offsets in seconds from now, negative for the past. A finished session has no
    // working start, tool or summary.
    struct Row {
        const char* id;
        const char* cwd;
        const char* project;
        AgentState state;
        double lastActivity;
        std::optional<double> workingSince;
        std::optional<std::string> tool, summary;
        const char* terminal;
    };
    const Row rows[] = {
        {"demo-a", "/home/ada/Desktop/QuillMet", "QuillMet", AgentState::waitingPermission, -4, -95, "Bash",
         "git push origin main", "Apple_Terminal"},
        {"demo-b", "/home/ada/Desktop/landing-site", "landing-site", AgentState::working, 0, -372, "Edit",
         "src/pages/pricing.astro", "iTerm.app"},
        {"demo-c", "/home/ada/Desktop/notes-app", "notes-app", AgentState::done, -540, std::nullopt,
         std::nullopt, std::nullopt, "ghostty"},
    };
    for (size_t i = 0; i < 3; ++i) {
        const AgentSession& session = sessions[i];
        const Row& row = rows[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(session.id, row.id);
        EXPECT_EQ(session.agent, "Claude Code");
        EXPECT_EQ(session.agentKey, "claude");
        EXPECT_EQ(session.cwd, row.cwd);
        EXPECT_EQ(session.projectName(), row.project);
        EXPECT_EQ(session.state, row.state);
        // All sessions start at now, even though their activity lies earlier: demo-b has been
        // working since 372 seconds before it. Do not expect the start to come first in this data.
        EXPECT_EQ(session.startedAt, now);
        EXPECT_DOUBLE_EQ(secondsBetween(now, session.lastActivity), row.lastActivity);
        EXPECT_EQ(session.workingSince.has_value(), row.workingSince.has_value());
        if (session.workingSince) {
            EXPECT_DOUBLE_EQ(secondsBetween(now, *session.workingSince), *row.workingSince);
        }
        EXPECT_EQ(session.lastTool, row.tool);
        EXPECT_EQ(session.lastToolSummary, row.summary);
        EXPECT_EQ(session.termProgram, row.terminal);
        // These optional fields must stay empty in all three sessions, and a value in one of them
        // fails the check.
        EXPECT_FALSE(session.title || session.lastPrompt || session.tty || session.pid ||
                     session.termBundleID || session.permissionMode);
    }
    EXPECT_EQ(DemoData::sessions(now, "/h", false)[0].state, AgentState::working);
}

TEST(DemoDataRequest, CountsDownFortyTwoSeconds) {
    const PendingRequest request = DemoData::pendingRequest(now);
    // The request belongs to the first session and repeats its tool and summary, so the two sets
    // of data must change together.
    EXPECT_EQ(request.sessionID, "demo-a");
    EXPECT_EQ(request.tool, "Bash");
    EXPECT_EQ(request.summary, "git push origin main");
    EXPECT_EQ(request.receivedAt, now);
    EXPECT_DOUBLE_EQ(secondsBetween(now, request.deadline), 42);
    // Each call makes a fresh identifier, so two requests built for the same instant are still
    // distinct.
    EXPECT_NE(request.id, DemoData::pendingRequest(now).id);
    EXPECT_EQ(DemoData::stats(), (DailyStats{"demo", 47, 38, 3, 6}));
}

TEST(DemoDataJournal, HasTheTwentyTwoRowsInOrder) {
    const auto entries = DemoData::journal(now);
    ASSERT_EQ(entries.size(), 22u);
    // A repeated identifier would collapse in the set and bring its size below 22.
    std::set<UUID> ids;
    for (size_t i = 0; i < entries.size(); ++i) {
        ids.insert(entries[i].id);
        EXPECT_FALSE(entries[i].agent);
        // Dates must strictly increase, so two rows with the same date fail as well. The journal
        // runs from the oldest row to the newest.
        if (i > 0) {
            EXPECT_LT(entries[i - 1].date, entries[i].date);
        }
    }
    EXPECT_EQ(ids.size(), 22u);

    using Kind = JournalEntry::Kind;
    // The first row lies 95 minutes before now (5700 / 60) and the last one 4 seconds before it.
    EXPECT_DOUBLE_EQ(secondsBetween(now, entries[0].date), -5700);
    EXPECT_EQ(entries[0].summary, "Fix the launch crash on macOS 14");
    EXPECT_EQ(entries[1].summary, entries[2].summary); // the same source file read, then edited
    // A search backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(entries[1].summary.rfind("Sources/App/", 0), 0u);
    EXPECT_EQ(entries[5].kind, Kind::sessionEnd);
    EXPECT_EQ(entries[5].summary, "prompt_input_exit");
    EXPECT_TRUE(entries[8].failed);
    EXPECT_EQ(entries[8].summary, "npm run build");
    EXPECT_EQ(entries[17].tool, "mcp__ccd_turn__update_plan"); // written although agent-internal
    EXPECT_EQ(entries[17].kind, Kind::mcp);
    EXPECT_EQ(entries[18].decision, JournalEntry::Decision::blocked);
    EXPECT_EQ(entries[18].source, JournalEntry::Source::island);
    EXPECT_EQ(entries[18].summary, "git push origin main --force");
    EXPECT_EQ(entries[19].decision, JournalEntry::Decision::allowed);
    // Rows 19 and 20 concern the same command, but only the first carries a decision.
    EXPECT_EQ(entries[19].summary, entries[20].summary);
    EXPECT_FALSE(entries[20].decision);
    EXPECT_EQ(entries[21].project, "QuillMet");
    EXPECT_DOUBLE_EQ(secondsBetween(now, entries[21].date), -4);
}

TEST(DemoDataJournal, FollowsTheLanguage) {
    // The language is read while the journal is built, so each list is made under its own setting
    // before anything is compared. English is set last because the other tests expect it.
    L10n::setEnglishForTesting(false);
    const auto french = DemoData::journal(now);
    L10n::setEnglishForTesting(true);
    const auto english = DemoData::journal(now);
    EXPECT_EQ(
        french[13].summary,
        "ok ça marche, je voudrais que tu ajoutes un toggle mensuel / annuel sur la page tarifs. merci !");
    EXPECT_EQ(english[13].summary, "Add a monthly / yearly toggle to the pricing page");
    // Row 11 is raw shell markup, not prose, and stays identical in both languages.
    EXPECT_EQ(french[11].summary, english[11].summary);
    EXPECT_EQ(french[11].summary,
              "<bash-input>npm run dev</bash-input><bash-stdout>ready on :4321</bash-stdout>");
}

TEST(DemoDataConfirmation, ComesWithConfirmAnywhere) {
    EXPECT_FALSE(DemoData::confirmation({"quillmet", "--snapshot", "a.png"}));
    // The element type is spelled out because nested braces alone would give the loop no type to
    // deduce. The second list has the word without --island, which must work too.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"quillmet", "--snapshot", "a.png", "--island", "confirm"},
          std::vector<std::string>{"quillmet", "confirm", "--snapshot", "a.png"}}) {
        const auto feedback = DemoData::confirmation(arguments);
        // Without a confirmation the dereferences below would be invalid, so the test stops here.
        ASSERT_TRUE(feedback);
        EXPECT_TRUE(feedback->allowed);
        EXPECT_EQ(feedback->project, "QuillMet");
        EXPECT_EQ(feedback->summary, "git push origin main");
    }
}

TEST(DemoDataUsage, SnapshotsFollowTheTable) {
    const auto snapshots = DemoData::usageSnapshots(now);
    ASSERT_EQ(snapshots.size(), 3u);
    struct Row {
        UsageProvider provider;
        const char* plan;
        const char* id;
        const char* title;
        // The share is a percentage; the other two are seconds. 18000 is 5 hours, 604800 is 7 days
        // and 2592000 is 30 days.
        double used, resetsIn, duration;
    };
    const Row rows[] = {
        {UsageProvider::claude, "Team", "session", "Session \u00b7 5 h", 38, 10380, 18000},
        {UsageProvider::claude, "Team", "weekly", "Week", 71, 363600, 604800},
        {UsageProvider::codex, "Plus", "session", "Session \u00b7 5 h", 89, 2820, 18000},
        {UsageProvider::codex, "Plus", "weekly", "Week", 27, 446400, 604800},
        {UsageProvider::cursor, "Pro", "plan", "Monthly plan", 58, 1231200, 2592000},
        {UsageProvider::cursor, "Pro", "grok-bot", "Grok Bot \u00b7 week", 22, 266400, 604800},
    };
    for (size_t i = 0; i < 6; ++i) {
        // Six rows cover three snapshots with two windows each: row 3 gives snapshot 3 / 2 = 1 and
        // window 3 % 2 = 1, the weekly Codex window. A snapshot with too few windows makes at()
        // throw instead of reading past the end.
        const UsageSnapshot& snapshot = snapshots[i / 2];
        const UsageWindow& window = snapshot.windows.at(i % 2);
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(snapshot.provider, rows[i].provider);
        EXPECT_EQ(snapshot.plan, rows[i].plan);
        EXPECT_DOUBLE_EQ(secondsBetween(now, snapshot.fetchedAt), -40);
        EXPECT_EQ(window.id, rows[i].id);
        EXPECT_EQ(window.title, rows[i].title);
        EXPECT_DOUBLE_EQ(window.usedPercent, rows[i].used);
        EXPECT_DOUBLE_EQ(secondsBetween(now, *window.resetsAt), rows[i].resetsIn);
        EXPECT_EQ(window.duration, rows[i].duration);
    }
}

TEST(DemoDataUsage, AlertsFollowTheTable) {
    struct Row {
        const char* name;
        UsageAlert::Kind kind;
        UsageProvider provider;
        const char* title;
        // These are remaining shares, the opposite of the used shares in the snapshot table. The
        // regenerated alert climbs from 6 to 100 and resets in 18000 seconds, one full five-hour
        // window.
        double from, to, resetsIn;
    };
    const Row rows[] = {
        {"low", UsageAlert::Kind::low, UsageProvider::claude, "Session \u00b7 5 h", 53, 47, 8040},
        {"critical", UsageAlert::Kind::critical, UsageProvider::claude, "Week", 24, 18, 190800},
        {"regen", UsageAlert::Kind::regenerated, UsageProvider::codex, "Session \u00b7 5 h", 6, 100, 18000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each name is first turned into a kind, and only the kind selects the alert. An unknown
        // name gives an empty result, which fails here.
        ASSERT_EQ(DemoData::alertKind(row.name), row.kind);
        const UsageAlert alert = DemoData::alert(row.kind, now);
        EXPECT_EQ(alert.provider, row.provider);
        EXPECT_EQ(alert.windowTitle, row.title);
        EXPECT_DOUBLE_EQ(alert.fromRemaining, row.from);
        EXPECT_DOUBLE_EQ(alert.toRemaining, row.to);
        EXPECT_DOUBLE_EQ(secondsBetween(now, *alert.resetsAt), row.resetsIn);
    }
    // A confirmation is not an alert, and only the short name "regen" is accepted, not the longer
    // word.
    EXPECT_FALSE(DemoData::alertKind("confirm"));
    EXPECT_FALSE(DemoData::alertKind("regenerated"));
}

class DemoSeedTest : public test::StoreTest {};

TEST_F(DemoSeedTest, SeedsTheStoreWithoutJournallingOrNotifying) {
    // The flag decides whether the pending request is seeded along with the sessions.
    DemoData::seedDemo(*store, true);
    EXPECT_EQ(store->sessions().size(), 3u);
    ASSERT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(store->pending()[0].sessionID, "demo-a");
    EXPECT_EQ(store->stats().day, "demo");
    // A request is now pending, yet seeding must not have reached the notifier.
    EXPECT_TRUE(notifier->calls.empty());

    // Seeding again without the request has to remove the earlier one and bring demo-a back from
    // waiting to working.
    DemoData::seedDemo(*store, false);
    EXPECT_TRUE(store->pending().empty());
    EXPECT_EQ(store->sessions().at("demo-a").state, AgentState::working);

    // The arguments matter only for the word confirm, which also fills in the last decision.
    DemoData::seedDemoJournal(*store, {"quillmet", "--snapshot", "x.png", "--island", "confirm"});
    ASSERT_EQ(store->journal().size(), 22u);
    EXPECT_EQ(store->journal()[17].tool, "mcp__ccd_turn__update_plan"); // no noise filter
    EXPECT_FALSE(store->journal()[0].agent);                            // no agent filling
    ASSERT_TRUE(store->lastDecision());
    EXPECT_TRUE(store->lastDecision()->allowed);

    // Seeding without confirm must clear the decision left by the previous call, not just leave it
    // alone.
    DemoData::seedDemoJournal(*store, {"quillmet", "--snapshot", "x.png"});
    EXPECT_EQ(store->journal().size(), 22u); // replaced, not added to
    EXPECT_FALSE(store->lastDecision());
}

} // namespace
} // namespace quillmet
