#include "JournalTimeline.h"

#include <gtest/gtest.h>
#include <limits>

using namespace quillmet;
using Kind = JournalEntry::Kind;
using Decision = JournalEntry::Decision;

namespace {

// The zero point for the offsets: at() adds to it and secondsOf() subtracts it, so expected
// strings can say "done@20" instead of a full date.
const JournalEntry::Date base = *JournalEntry::parseDate("2026-03-05T10:00:00Z");

// Seconds after 10:00:00 on a fixed day.
JournalEntry::Date at(int seconds) {
    return base + std::chrono::seconds(seconds);
}

// Dates count seconds in floating point; without the cast the text would read "20.000000".
std::string secondsOf(JournalEntry::Date date) {
    return std::to_string(static_cast<long>((date - base).count()));
}

// A small builder: entries of one session, written in file order.
struct Session {
    // Entries are grouped by this id alone. Two builders with the same id but another project or
    // agent therefore feed one group, which the Grouping test relies on.
    std::string id;
    std::string project = "shop";
    // When no entry of a session names an agent, the group shows "Claude Code".
    std::optional<std::string> agent = std::nullopt;

    // Each call draws a new random id, so a test that compares ids must keep the entry it made.
    JournalEntry entry(Kind kind, std::string tool, std::string summary, int seconds) const {
        return JournalEntry(UUID::random(), at(seconds), id, project, kind, std::move(tool),
                            std::move(summary), false, std::nullopt, std::nullopt, agent);
    }
    JournalEntry prompt(std::string text, int s) const {
        return entry(Kind::prompt, "Prompt", std::move(text), s);
    }
    // The kind is derived from the tool name by the production mapping, so the choice of name
    // matters here.
    JournalEntry action(std::string tool, int s) const {
        return entry(JournalEntry::kindForTool(tool), tool, "did " + tool, s);
    }
    JournalEntry failedAction(std::string tool, int s) const {
        auto e = action(std::move(tool), s);
        e.failed = true;
        return e;
    }
    JournalEntry turnEnd(std::string words, int s) const {
        return entry(Kind::turnEnd, "Stop", std::move(words), s);
    }
    JournalEntry sessionEnd(int s) const { return entry(Kind::sessionEnd, "SessionEnd", "", s); }
    // Keeps "Bash" as its tool name, so a decision shows up as Bash among the actions of a
    // described task.
    JournalEntry decision(Decision d, int s) const {
        auto e = entry(Kind::decision, "Bash", "rm -rf build", s);
        e.decision = d;
        return e;
    }
};

// One line per group: "id project agent [ended@S] last@S" and then each task:
// its prompt (or "-"), its action tools, how it ended ("done@S", "cut@S" when
// interrupted, "open"), its outcome in quotes, and "!" when it has a failure.
std::string describe(const std::vector<JournalSessionGroup>& groups) {
    std::string out;
    for (const auto& g : groups) {
        if (!out.empty()) out += "\n";
        out += g.id + " " + g.project + " " + g.agentName;
        if (g.endedAt) out += " ended@" + secondsOf(*g.endedAt);
        out += " last@" + secondsOf(g.lastActivity);
        // Interrupted tasks count as done too: with prompts at 0 and 1, the first is cut at 1 and
        // the group shows done=1.
        out += " done=" + std::to_string(g.doneCount());
        for (const auto& t : g.tasks) {
            out += " | " + t.prompt.value_or("-") + " [";
            for (size_t i = 0; i < t.actions.size(); ++i)
                out += (i ? "," : "") + t.actions[i].tool;
            out += "] ";
            // The addition binds tighter than the conditional, so the end date is read only when
            // there is one.
            out += !t.endedAt ? "open" : (t.interrupted ? "cut@" : "done@") + secondsOf(*t.endedAt);
            if (t.outcome) out += " '" + *t.outcome + "'";
            if (t.hasFailure()) out += " !";
        }
    }
    return out;
}

TEST(JournalTimeline, ThePromptActionsTurnEndExampleInFull) {
    Session s{"a"};
    // Kept in variables because the expected tasks below repeat their random ids and whole
    // actions.
    auto p1 = s.prompt("P1", 0), bash = s.action("Bash", 5), edit = s.action("Edit", 9);
    auto p2 = s.prompt("P2", 60), read = s.action("Read", 64);
    // Given out of order: the timeline sorts by date.
    auto groups =
        JournalTimeline::build({read, p1, edit, s.turnEnd("Done.", 20), bash, p2, s.sessionEnd(90)});

    ASSERT_EQ(groups.size(), 1u);
    const auto& g = groups[0];
    EXPECT_EQ(g.id, "a");
    EXPECT_EQ(g.endedAt, at(90));
    EXPECT_TRUE(g.isFinished());
    EXPECT_EQ(g.lastActivity, at(90));
    // Both tasks are closed, one by the turn end and one by the session end.
    EXPECT_EQ(g.doneCount(), 2u);
    ASSERT_EQ(g.tasks.size(), 2u);
    // The turn end at 20 closes the task and its words become the outcome.
    EXPECT_EQ(g.tasks[0], (JournalTask{p1.id, "P1", {bash, edit}, at(0), at(20), "Done.", false}));
    // No turn end came for the second prompt, so the session end at 90 closes it as interrupted
    // and without an outcome.
    EXPECT_EQ(g.tasks[1], (JournalTask{p2.id, "P2", {read}, at(60), at(90), std::nullopt, true}));
    EXPECT_EQ(g.tasks[0].duration(), 20.0);

    // A task without a prompt takes the id and start of its first action.
    auto lone = s.action("Bash", 7);
    auto task = JournalTimeline::build({lone, s.action("Read", 8)})[0].tasks[0];
    EXPECT_EQ(task.id, lone.id);
    EXPECT_EQ(task.startedAt, at(7));
    // An open task has no end to measure to, so it has no duration.
    EXPECT_FALSE(task.duration());
}

TEST(JournalTimeline, Grouping) {
    Session s{"a"}, unnamed{"a", "Session"}, codex{"a", "Session", "codex"}, claude{"a", "Session", "claude"};
    struct Case {
        const char* name;
        std::vector<JournalEntry> entries;
        std::string groups;
    };
    const Case cases[] = {
        {"two prompts in a row",
         {s.prompt("A", 0), s.prompt("B", 1)},
         "a shop Claude Code last@1 done=1 | A [] cut@1 | B [] open"},
        {"an action without a prompt",
         {s.action("Bash", 0)},
         "a shop Claude Code last@0 done=0 | - [Bash] open"},
        {"an empty turn end, then another",
         {s.prompt("A", 0), s.turnEnd("", 1), s.turnEnd("late", 2)},
         "a shop Claude Code last@2 done=1 | A [] done@1"},
        {"a blank turn end, as older journals kept it, has no result",
         {s.prompt("A", 0), s.turnEnd("   ", 1)},
         "a shop Claude Code last@1 done=1 | A [] done@1"},
        {"a turn end first", {s.turnEnd("hi", 0)}, "a shop Claude Code last@0 done=0"},
        {"an action after a turn end opens a prompt-less task",
         {s.prompt("A", 0), s.turnEnd("ok", 1), s.action("Read", 2)},
         "a shop Claude Code last@2 done=1 | A [] done@1 'ok' | - [Read] open"},
        {"decisions are actions, in date order",
         {s.prompt("A", 0), s.decision(Decision::allowed, 2), s.action("Read", 1), s.action("Edit", 3)},
         "a shop Claude Code last@3 done=0 | A [Read,Bash,Edit] open"},
        {"a failed action and a blocked decision mark their task",
         {s.prompt("A", 0), s.failedAction("Bash", 1), s.turnEnd("", 2), s.prompt("B", 3),
          s.decision(Decision::blocked, 4)},
         "a shop Claude Code last@4 done=1 | A [Bash] done@2 ! | B [Bash] open !"},
        {"noise and system messages are left out",
         {s.prompt("  <system-reminder>x</system-reminder>", 0), s.action("TodoWrite", 1),
          s.prompt("Fix it", 5), s.action("mcp__terminal__run", 6),
          s.turnEnd("<system-reminder> is not a prompt", 7)},
         "a shop Claude Code last@7 done=1 | Fix it [] done@7 '<system-reminder> is not a prompt'"},
        {"only noise: no group",
         {s.prompt("<task-notification>done</task-notification>", 0), s.action("TodoWrite", 1),
          s.action("mcp__terminal__run", 2)},
         ""},
        {"a prompt and an action in the same second, prompt first",
         {s.prompt("A", 0), s.action("Bash", 0)},
         "a shop Claude Code last@0 done=0 | A [Bash] open"},
        {"an action and a prompt in the same second, action first",
         {s.action("Bash", 0), s.prompt("A", 0)},
         "a shop Claude Code last@0 done=1 | - [Bash] cut@0 | A [] open"},
        {"\"Session\" only",
         {unnamed.prompt("A", 0), unnamed.action("Bash", 1)},
         "a Session Claude Code last@1 done=0 | A [Bash] open"},
        {"a real project name wins and stays",
         {unnamed.prompt("A", 0), s.action("Bash", 1), unnamed.action("Read", 2)},
         "a shop Claude Code last@2 done=0 | A [Bash,Read] open"},
        {"the last entry with an agent names it",
         {codex.prompt("A", 0), unnamed.action("Bash", 1)},
         "a Session Codex last@1 done=0 | A [Bash] open"},
        {"a later agent replaces it",
         {codex.prompt("A", 0), claude.action("Bash", 1)},
         "a Session Claude Code last@1 done=0 | A [Bash] open"},
        {"a prompt reopens an ended session",
         {s.prompt("A", 0), s.sessionEnd(1), s.prompt("B", 2)},
         "a shop Claude Code last@2 done=1 | A [] cut@1 | B [] open"},
        {"a decision after the end does not",
         {s.prompt("A", 0), s.sessionEnd(1), s.decision(Decision::allowed, 2)},
         "a shop Claude Code ended@1 last@2 done=1 | A [] cut@1 | - [Bash] open"},
        {"a session end closes only an open task",
         {s.prompt("A", 0), s.turnEnd("fine", 1), s.sessionEnd(2)},
         "a shop Claude Code ended@2 last@2 done=1 | A [] done@1 'fine'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(JournalTimeline::build(c.entries)), c.groups) << c.name;
}

TEST(JournalTimeline, Ordering) {
    Session a{"a"}, b{"b"}, c{"c"};
    auto notANumber = a.action("Read", 0);
    // NaN compares false with everything, so a plain "less than" would call it equal to both 1 and
    // 2 although those differ. Sorting requires a strict weak ordering, which that breaks.
    notANumber.date = JournalEntry::Date(JournalEntry::Seconds(std::numeric_limits<double>::quiet_NaN()));
    struct Case {
        const char* name;
        std::vector<JournalEntry> entries;
        std::vector<std::string> sessions;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"newest activity first",
         {a.prompt("A", 0), b.prompt("B", 1), c.prompt("C", 2), b.action("Read", 30), a.action("Bash", 20)},
         {"b", "a", "c"}},
        {"equal last activity: first appearance decides",
         {a.prompt("A", 0), b.prompt("B", 1), c.prompt("C", 2), c.action("Bash", 10), a.action("Bash", 10),
          b.action("Read", 5)},
         {"a", "c", "b"}},
        {"first appearance after sorting by date, not in the input",
         {b.prompt("B", 3), a.prompt("A", 2), b.action("Bash", 9), a.action("Bash", 9)},
         {"a", "b"}},
        {"a session first seen through noise appears with its first kept entry",
         {a.action("TodoWrite", 0), b.prompt("B", 1), a.prompt("A", 2), a.action("Bash", 5),
          b.action("Bash", 5)},
         {"b", "a"}},
        {"a date that is not a number keeps the order strict",
         {b.prompt("B", 1), notANumber, a.prompt("A", 2)},
         {"a", "b"}},
    };
    for (const auto& k : cases) {
        // Only the ids are collected, so a change in how tasks are built does not disturb this
        // test.
        std::vector<std::string> order;
        for (const auto& g : JournalTimeline::build(k.entries))
            order.push_back(g.id);
        EXPECT_EQ(order, k.sessions) << k.name;
    }
}

} // namespace
