#include "StoreFixture.h"

#include "HeapTrim.h"
#include "JournalText.h"
#include "L10n.h"
#include "Motion.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <ctime>
#include <thread>

namespace quillmet::test {
namespace {

using nlohmann::json;
using Choice = SessionStore::Choice;
using Source = JournalEntry::Source;
using Decision = JournalEntry::Decision;

class SessionStorePermissions : public StoreTest {
protected:
    // Gives the oldest held request. The queue must not be empty, and the reference ends when that
    // request leaves, so a test that needs the id afterwards copies it first.
    const PendingRequest& only() const { return store->pending().front(); }
};

std::string allowAnswer() {
    // The expected body is built by PermissionDecision itself, so tests compare whole bodies
    // without spelling the text out. The dereference relies on allow() having an output.
    return *PermissionDecision::allow().hookOutput();
}

TEST_F(SessionStorePermissions, ARequestIsHeldUntilAnswered) {
    send("UserPromptSubmit", {{"session_id", "s"}, {"cwd", "/work/s"}, {"prompt", "go"}});
    FakeReply reply = ask("s", "Bash", "rm -rf build");
    EXPECT_FALSE(reply.answered());
    EXPECT_EQ(session("s").state, AgentState::waitingPermission);
    ASSERT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(only().sessionID, "s");
    EXPECT_EQ(only().tool, "Bash");
    // The third argument is the cwd sent with the prompt above; the request's summary is described
    // against it.
    EXPECT_EQ(only().summary, ToolSummary::describe("Bash", {{"command", "rm -rf build"}}, "/work/s"));
    EXPECT_EQ(only().receivedAt, clock->now());
    // No waitSeconds is stored here, so the default wait of 60 s sets the deadline.
    EXPECT_EQ(only().deadline, clock->now() + std::chrono::seconds(60));
    EXPECT_EQ(store->stats().requests, 1);
    EXPECT_EQ(notifier->calls, (std::vector<std::string>{"permission s Bash"}));
    // Arrival journals nothing.
    EXPECT_TRUE(decisionEntries().empty());
}

// The heap is trimmed once the held list has stayed empty for the delay, not
// while a request is held, and not again until another one has come and gone.
TEST_F(SessionStorePermissions, FreedMemoryIsHandedBackOnceTheLastRequestHasLeft) {
    HeapTrim trim(*store, 50);
    int trimmed = 0;
    QObject::connect(&trim, &HeapTrim::trimmed, [&] { ++trimmed; });
    const auto runFor = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    FakeReply first = ask("a");
    FakeReply second = ask("b");
    store->resolve(store->pending().front().id, Choice::allow, Source::panel, true);
    runFor(150);
    EXPECT_EQ(trimmed, 0); // one still held
    store->resolve(store->pending().front().id, Choice::block, Source::panel, true);
    // A request arriving within the delay puts it off.
    FakeReply third = ask("c");
    runFor(150);
    EXPECT_EQ(trimmed, 0);
    store->resolve(store->pending().front().id, Choice::allow, Source::panel, true);
    runFor(300);
    EXPECT_EQ(trimmed, 1);
}

TEST_F(SessionStorePermissions, EachChoiceAnswersCountsAndJournals) {
    struct Case {
        Choice choice;
        Source source;
        // Exact body the agent must get. An empty one is still an answer: it leaves the question
        // to the terminal.
        std::string body;
        AgentState state;
        Decision decision;
        int allowed, denied, passed;
        // The allowed flag expected in lastDecision, or unset where the choice must leave no
        // feedback, as when the request is passed to the terminal.
        std::optional<bool> feedback;
    };
    const Case cases[] = {
        {Choice::allow, Source::island, allowAnswer(), AgentState::working, Decision::allowed, 1, 0, 0, true},
        {Choice::allow, Source::notification, allowAnswer(), AgentState::working, Decision::allowed, 1, 0, 0,
         true},
        {Choice::block, Source::panel,
         *PermissionDecision::deny("Blocked by the user from Quillmet.").hookOutput(), AgentState::working,
         Decision::blocked, 0, 1, 0, false},
        {Choice::terminal, Source::island, "", AgentState::waitingPermission, Decision::terminal, 0, 0, 1,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case needs its own store, because the counts, the journal and the notifier calls
        // are compared as totals from zero.
        freshStore();
        SCOPED_TRACE(std::string(JournalEntry::name(c.source)) + " " + c.body);
        FakeReply reply = ask("s");
        // Copied, since the request is gone after resolve and the id is still needed for the
        // notifier check.
        const UUID id = only().id;
        store->resolve(id, c.choice, c.source, true);
        EXPECT_EQ(reply.body(), c.body);
        EXPECT_TRUE(store->pending().empty());
        EXPECT_EQ(session("s").state, c.state);
        const auto decisions = decisionEntries();
        ASSERT_EQ(decisions.size(), 1u);
        EXPECT_EQ(decisions[0].decision, c.decision);
        EXPECT_EQ(decisions[0].source, c.source);
        EXPECT_EQ(decisions[0].tool, "Bash");
        EXPECT_EQ(decisions[0].project, "s");
        EXPECT_EQ(decisions[0].agent, "claude");
        EXPECT_EQ(store->stats().requests, 1);
        EXPECT_EQ(store->stats().allowedFromBar, c.allowed);
        EXPECT_EQ(store->stats().deniedFromBar, c.denied);
        EXPECT_EQ(store->stats().passedToTerminal, c.passed);
        EXPECT_EQ(store->lastDecision().has_value(), c.feedback.has_value());
        if (c.feedback) {
            EXPECT_EQ(store->lastDecision()->allowed, *c.feedback);
            EXPECT_EQ(store->lastDecision()->project, "s");
            EXPECT_EQ(store->lastDecision()->summary,
                      ToolSummary::describe("Bash", {{"command", "ls"}}, "/work/s"));
        }
        // Answering takes the notification back under the request's id, after the one that
        // announced it.
        EXPECT_EQ(notifier->calls,
                  (std::vector<std::string>{"permission s Bash", "remove " + id.uuidString()}));
        // The countdown went with the answer.
        clock->advance(120.0);
        // 120 s is twice the default wait, so a countdown left running would have sent a second
        // answer and journaled a timeout.
        EXPECT_EQ(reply.answers->size(), 1u);
        EXPECT_EQ(decisionEntries().size(), 1u);
        // The counts are saved.
        const auto saved =
            DailyStats::fromJSON(json::parse(defaults->value("dailyStats").toString().toStdString()));
        EXPECT_EQ(saved, store->stats());
    }
}

TEST_F(SessionStorePermissions, BlockMessageInFrench) {
    L10n::setEnglishForTesting(false);
    FakeReply reply = ask("s");
    store->resolve(only().id, Choice::block, Source::island, true);
    // The language is a global switch, so it goes back to English before the checks and the tests
    // that follow. The message is therefore composed during resolve.
    L10n::setEnglishForTesting(true);
    EXPECT_EQ(reply.body(),
              *PermissionDecision::deny("Bloqué par l'utilisateur depuis Quillmet.").hookOutput());
}

TEST_F(SessionStorePermissions, TheCountdownLeavesTheRequestToTheTerminal) {
    struct Case {
        QVariant waitSeconds;
        double wait;
    };
    // Numbers above zero are taken as they are, fractions included. A missing value, zero, a
    // negative number, a string or a bool gives 60. The type has to be checked before converting:
    // QVariant would turn "30" into 30 and true into 1.
    const Case cases[] = {{QVariant(), 60}, {15, 15},   {120.0, 120}, {0, 60},
                          {-5, 60},         {"30", 60}, {true, 60},   {QVariant(0.5), 0.5}};
    for (const Case& c : cases) {
        freshStore();
        // Stored after the store was made, so the store has to read the setting when the request
        // arrives. An invalid variant stands for no setting at all.
        if (c.waitSeconds.isValid()) defaults->setValue("waitSeconds", c.waitSeconds);
        SCOPED_TRACE(c.waitSeconds.toString().toStdString());
        FakeReply reply = ask("s");
        EXPECT_EQ(only().deadline - only().receivedAt,
                  std::chrono::duration_cast<std::chrono::system_clock::duration>(
                      std::chrono::duration<double>(c.wait)));
        // Stops 1 ms short of the deadline, at 14.999 s for a wait of 15, to show that the reply
        // is not sent early; the next step lands on the deadline itself.
        clock->advance(c.wait - 0.001);
        EXPECT_FALSE(reply.answered());
        clock->advance(0.001);
        EXPECT_EQ(reply.body(), "");
        EXPECT_TRUE(store->pending().empty());
        // The session goes on waiting, because the question is now open in the terminal rather
        // than settled.
        EXPECT_EQ(session("s").state, AgentState::waitingPermission);
        ASSERT_EQ(decisionEntries().size(), 1u);
        EXPECT_EQ(decisionEntries()[0].decision, Decision::terminal);
        EXPECT_EQ(decisionEntries()[0].source, Source::timeout);
        EXPECT_EQ(store->stats().passedToTerminal, 1);
        EXPECT_FALSE(store->lastDecision().has_value());
    }
}

TEST_F(SessionStorePermissions, TheCountdownKeepsRunningWhileTheComputerSleeps) {
    FakeReply reply = ask("s");
    clock->advance(10.0);
    // 10 s of the 60 have run, and five minutes of sleep carry the request past its deadline. The
    // timeout must follow on wake, not after another 50 s of waking time.
    clock->sleepSystem(std::chrono::minutes(5));
    // Right after wake, without any more time passing.
    EXPECT_EQ(reply.body(), "");
    EXPECT_EQ(decisionEntries().at(0).source, Source::timeout);
}

TEST_F(SessionStorePermissions, TheAgentHangingUpDropsTheRequest) {
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "go"}});
    FakeReply first = ask("s");
    FakeReply second = ask("s");
    const UUID firstID = store->pending()[0].id;
    first.hangUp();
    // The departure is seen on the server's thread and applied on the store's.
    EXPECT_EQ(store->pending().size(), 2u);
    runQueued();
    ASSERT_EQ(store->pending().size(), 1u);
    // One request of the session is still held, so losing the other does not change the state.
    EXPECT_EQ(session("s").state, AgentState::waitingPermission);
    second.hangUp();
    runQueued();
    EXPECT_TRUE(store->pending().empty());
    // With the last request gone the session becomes idle, not working, although a prompt had
    // started a turn.
    EXPECT_EQ(session("s").state, AgentState::idle);

    const auto decisions = decisionEntries();
    ASSERT_EQ(decisions.size(), 2u);
    EXPECT_EQ(decisions[0].decision, Decision::cancelled);
    EXPECT_EQ(decisions[0].source, Source::agent);
    EXPECT_EQ(store->stats().requests, 2);
    // A cancelled request stays in the count of requests but belongs to none of the three
    // outcomes, so the outcomes need not add up to the requests: here 0 against 2.
    EXPECT_EQ(store->stats().allowedFromBar + store->stats().deniedFromBar + store->stats().passedToTerminal,
              0);
    EXPECT_FALSE(store->lastDecision().has_value());
    // Calls 0 and 1 announced the two requests, so index 2 is the first removal.
    EXPECT_EQ(notifier->calls[2], "remove " + firstID.uuidString());
    EXPECT_FALSE(first.answered());

    // Later answers and countdowns find nothing.
    store->resolve(firstID, Choice::allow, Source::island, true);
    clock->advance(120.0);
    EXPECT_EQ(decisionEntries().size(), 2u);
    EXPECT_FALSE(first.answered());
}

TEST_F(SessionStorePermissions, AnAgentThatHungUpBeforeTheRequestWasHeldIsDroppedAtOnce) {
    FakeReply reply;
    reply.hangUp();
    // Handed over directly, because ask makes its own reply and this one must have hung up
    // beforehand. No runQueued follows: the drop has to be complete when handle returns.
    store->handle(event("PermissionRequest", {{"session_id", "s"}, {"tool_name", "Bash"}}), reply.reply);
    EXPECT_TRUE(store->pending().empty());
    EXPECT_EQ(session("s").state, AgentState::idle);
    ASSERT_EQ(decisionEntries().size(), 1u);
    EXPECT_EQ(decisionEntries()[0].decision, Decision::cancelled);
    EXPECT_EQ(decisionEntries()[0].source, Source::agent);
    // No countdown and no notification were left behind.
    EXPECT_EQ(clock->scheduledCount(), 1u); // the sweep only
    // Either nothing was posted or the last call took it back. rfind with position 0 tests for the
    // prefix.
    EXPECT_TRUE(notifier->calls.empty() || notifier->calls.back().rfind("remove ", 0) == 0);
}

TEST_F(SessionStorePermissions, ARequestTheServerCouldNotHoldIsJournalledAsLeftToTheTerminal) {
    const json bash = {
        {"session_id", "s"}, {"tool_name", "Bash"}, {"tool_input", {{"command", "npm publish"}}}};
    store->noteRefused(event("PermissionRequest", bash, "codex"));
    store->noteRefused(event("PreToolUse", bash)); // answered empty all the same: nothing to say
    ASSERT_EQ(store->journal().size(), 1u);
    EXPECT_EQ(lastEntry().sessionID, "s");
    EXPECT_EQ(lastEntry().tool, "Quillmet");
    EXPECT_EQ(lastEntry().summary, "Left to the terminal, too many requests open: npm publish");
    EXPECT_EQ(lastEntry().agent, "codex");
    EXPECT_TRUE(store->pending().empty());
    L10n::setEnglishForTesting(false);
    store->noteRefused(event("PermissionRequest", bash));
    L10n::setEnglishForTesting(true);
    EXPECT_EQ(lastEntry().summary, "Laissée au terminal, trop de demandes ouvertes : npm publish");
}

TEST_F(SessionStorePermissions, AnswerGivenAfterTheAgentLeftIsRecordedAsCancelled) {
    FakeReply reply = ask("s");
    const UUID id = only().id;
    reply.hangUp(); // its drop is still queued
    // The request is still listed, so resolve has to ask the reply itself whether the agent is
    // there. Going by the list alone would record an allow that reached nobody.
    store->resolve(id, Choice::allow, Source::island, true);
    EXPECT_TRUE(store->pending().empty());
    ASSERT_EQ(decisionEntries().size(), 1u);
    EXPECT_EQ(decisionEntries()[0].decision, Decision::cancelled);
    EXPECT_EQ(decisionEntries()[0].source, Source::agent);
    EXPECT_EQ(store->stats().allowedFromBar, 0);
    EXPECT_FALSE(store->lastDecision().has_value());
    EXPECT_EQ(session("s").state, AgentState::idle);
    // The queued drop now finds its request already gone and must not journal a second
    // cancellation.
    runQueued();
    EXPECT_EQ(decisionEntries().size(), 1u);
}

TEST_F(SessionStorePermissions, TwoRequestsOfOneSession) {
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "go"}});
    FakeReply first = ask("s", "Bash", "one");
    FakeReply second = ask("s", "Write", "two");
    // A tool result while a request is held leaves the session waiting.
    send("PostToolUse", {{"session_id", "s"}, {"tool_name", "Read"}});
    EXPECT_EQ(session("s").state, AgentState::waitingPermission);

    const UUID firstID = store->pending()[0].id;
    store->resolve(firstID, Choice::allow, Source::island, true);
    EXPECT_EQ(first.body(), allowAnswer());
    // The session leaves waitingPermission when its last held request is answered, not at the
    // first answer.
    EXPECT_EQ(session("s").state, AgentState::waitingPermission);
    EXPECT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(only().tool, "Write");

    // A second answer to the same request changes nothing.
    store->resolve(firstID, Choice::block, Source::panel, true);
    EXPECT_EQ(first.answers->size(), 1u);
    EXPECT_EQ(store->stats().deniedFromBar, 0);
    EXPECT_EQ(decisionEntries().size(), 1u);

    // The second request has moved to the front, so only() now names it.
    store->resolve(only().id, Choice::allow, Source::panel, true);
    EXPECT_EQ(second.body(), allowAnswer());
    EXPECT_EQ(session("s").state, AgentState::working);
    EXPECT_EQ(store->stats().allowedFromBar, 2);
}

TEST_F(SessionStorePermissions, SessionEndAndRemoveLeaveHeldRequestsToTheTerminalUnrecorded) {
    FakeReply first = ask("s", "Bash", "one");
    FakeReply other = ask("t");
    FakeReply second = ask("s", "Bash", "two");
    // The two requests of s lie on either side of the one of t, so the removal has to pick by
    // session and leave the middle one in place.
    send("SessionEnd", {{"session_id", "s"}});
    EXPECT_EQ(first.body(), "");
    EXPECT_EQ(second.body(), "");
    EXPECT_FALSE(other.answered());
    EXPECT_EQ(store->pending().size(), 1u);
    // An ended session's requests get the empty body but no journal entry and no passedToTerminal
    // count, unlike a timeout. They remain in the count of requests.
    EXPECT_TRUE(decisionEntries().empty());
    EXPECT_EQ(store->stats().passedToTerminal, 0);
    EXPECT_EQ(store->stats().requests, 3);
    EXPECT_EQ(store->sessions().count("s"), 0u);

    UsageAlert alert{UUID::random(), UsageAlert::Kind::critical, UsageProvider::claude, "Week", 30, 10, {}};
    // A pause passes over sessions without a turn under way, so t is prompted first to receive a
    // brake.
    send("UserPromptSubmit", {{"session_id", "t"}, {"prompt", "go"}});
    store->applyUsageChoice(UsageChoice::pause, alert);
    ASSERT_EQ(store->brakes().count("t"), 1u);
    // Gives t a second held request, so remove has more than one to clear; its reply is not looked
    // at.
    ask("t");
    store->remove("t");
    EXPECT_EQ(other.body(), "");
    EXPECT_TRUE(store->pending().empty());
    EXPECT_TRUE(decisionEntries().empty());
    // remove clears the requests of t but keeps its brake.
    EXPECT_EQ(store->brakes().count("t"), 1u);
}

TEST_F(SessionStorePermissions, SessionEndAnswersHeldRequestsInQueueOrder) {
    std::vector<std::string> answered;
    auto reply = [&](const std::string& name) {
        // The name is captured by copy, because the parameter ends with this call while the reply
        // runs later.
        return std::make_shared<HookReply>([&answered, name](std::string) { answered.push_back(name); });
    };
    store->handle(event("PermissionRequest", {{"session_id", "s"}, {"tool_name", "A"}}), reply("a"));
    store->handle(event("PermissionRequest", {{"session_id", "s"}, {"tool_name", "B"}}), reply("b"));
    store->handle(event("SessionEnd", {{"session_id", "s"}}), reply("end"));
    // The held requests are answered before the SessionEnd event gets its own reply.
    EXPECT_EQ(answered, (std::vector<std::string>{"a", "b", "end"}));
}

TEST_F(SessionStorePermissions, NotificationSettingAndNoNotifier) {
    defaults->setValue("notifyPermission", false);
    ask("s");
    EXPECT_TRUE(notifier->calls.empty());
    // With a value of the wrong type the default applies, which is to notify, so the next ask
    // makes the first call.
    defaults->setValue("notifyPermission", "no"); // not a Bool: unset
    ask("s");
    EXPECT_EQ(notifier->calls.size(), 1u);
    // Without a notifier, holding and answering a request must still work.
    store->setNotifier(nullptr);
    FakeReply reply = ask("s");
    // The two earlier requests are still held, so the new one is at the back and only() would name
    // the wrong one.
    store->resolve(store->pending().back().id, Choice::allow, Source::island, true);
    EXPECT_EQ(reply.body(), allowAnswer());
}

TEST_F(SessionStorePermissions, DecisionFeedbackLastsItsFullTime) {
    ask("s");
    ask("s");
    store->resolve(store->pending()[0].id, Choice::allow, Source::island, true);
    clock->advance(1.0);
    store->resolve(only().id, Choice::block, Source::island, true);
    const UUID second = store->lastDecision()->id;
    // The first feedback's time is up at 1.6 s: it leaves the second alone.
    clock->advance(1.5);
    ASSERT_TRUE(store->lastDecision().has_value());
    EXPECT_EQ(store->lastDecision()->id, second);
    // The second decision came at 1.0 s and its feedback lasts 1.6 s, so it ends at 2.6 s: 1.0 +
    // 1.5 + 0.1.
    clock->advance(0.1);
    EXPECT_FALSE(store->lastDecision().has_value());
}

TEST_F(SessionStorePermissions, FeedbackDelaysFollowTheAnimationSpeed) {
    // Delays are divided by the speed: at 0.25 the decision feedback of 1.6 s lasts 6.4 s and the
    // choice feedback of 1.8 s lasts 7.2 s.
    Motion::speed = 0.25;
    ask("s");
    store->resolve(only().id, Choice::allow, Source::island, true);
    send("UserPromptSubmit", {{"session_id", "w"}, {"prompt", "go"}});
    store->applyUsageChoice(
        UsageChoice::pause,
        UsageAlert{UUID::random(), UsageAlert::Kind::critical, UsageProvider::claude, "W", 30, 10, {}});
    // Set back before any time passes, which shows that the delays were fixed when the feedback
    // was given. It also keeps the global speed from reaching other tests.
    Motion::speed = 1.0;
    clock->advance(6.39);
    EXPECT_TRUE(store->lastDecision().has_value());
    clock->advance(0.01);
    EXPECT_FALSE(store->lastDecision().has_value());
    // The clock stands at 6.4 s, so this brings it to 7.19 s, just short of the 7.2 s of the
    // choice feedback.
    clock->advance(7.19 - 6.4);
    EXPECT_TRUE(store->lastChoice().has_value());
    clock->advance(0.01);
    EXPECT_FALSE(store->lastChoice().has_value());
}

// Local midnight of the clock's day, plus `seconds`.
Clock::Date localTime(Clock::Date day, int hour, int minute, int second) {
    const std::time_t t = std::chrono::system_clock::to_time_t(day);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Minus one lets mktime work out whether daylight saving applies at the new time. Keeping the
    // flag of the original hour could shift the result by an hour on a changeover day.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST_F(SessionStorePermissions, CountsRollOverAtMidnight) {
    const Clock::Date evening = localTime(clock->now(), 23, 59, 58);
    // The clock is set before the store is made, so that the store starts on this evening's date.
    clock->setNow(evening);
    makeStore();
    const std::string today = DailyStats::dayText(evening);
    ask("s");
    ask("s");
    clock->advance(1.0); // 23:59:59
    store->resolve(store->pending()[0].id, Choice::allow, Source::island, true);
    // The fields after the day are requests, allowed, denied and passed: two requests came in and
    // one has been allowed.
    EXPECT_EQ(store->stats(), (DailyStats{today, 2, 1, 0, 0}));
    clock->advance(2.0); // 00:00:01
    const std::string tomorrow = DailyStats::dayText(clock->now());
    ASSERT_NE(tomorrow, today);
    store->resolve(only().id, Choice::block, Source::island, true);
    // The request was counted the day before and its answer falls on the new day, so the new day
    // has one denial and no requests. The rollover comes before the denial is added, otherwise the
    // denial would be lost.
    EXPECT_EQ(store->stats(), (DailyStats{tomorrow, 0, 0, 1, 0}));

    // Counts of another day are not loaded.
    makeStore();
    EXPECT_EQ(store->stats(), (DailyStats{tomorrow, 0, 0, 1, 0}));
    // The stored counts now carry yesterday's day, so the next store starts from zero.
    clock->advance(std::chrono::hours(24));
    makeStore();
    EXPECT_EQ(store->stats(), DailyStats::empty(DailyStats::dayText(clock->now())));
}

TEST_F(SessionStorePermissions, TheSweepRollsTheCountsOverWithinFiveSeconds) {
    clock->setNow(localTime(clock->now(), 23, 59, 57));
    makeStore();
    ask("s");
    const std::string today = store->stats().day;
    clock->advance(4.0); // 00:00:01, the sweep at 5 s has not run yet
    EXPECT_EQ(store->stats().day, today);
    // Five seconds after the start, at 00:00:02, the sweep runs and rolls the day over without an
    // event or an answer to prompt it.
    clock->advance(1.0);
    EXPECT_EQ(store->stats(), DailyStats::empty(DailyStats::dayText(clock->now())));
    // The emptied counts are written back as well, so a restart does not find the old day.
    const auto saved =
        DailyStats::fromJSON(json::parse(defaults->value("dailyStats").toString().toStdString()));
    EXPECT_EQ(saved, store->stats());
}

TEST_F(SessionStorePermissions, StoredCountsThatDoNotDecodeStartAtZero) {
    const std::string today = DailyStats::dayText(clock->now());
    // One complete set of counts, then text that is not JSON, an object with fields missing, a
    // fractional count and a value that is not a string. Decoding is all or nothing: the third
    // case does not keep its one request.
    const QVariant stored[] = {
        QString::fromStdString(DailyStats{today, 4, 1, 2, 1}.toJSON().dump()),
        QString("not json"),
        QString::fromStdString(json{{"day", today}, {"requests", 1}}.dump()),
        QString::fromStdString(json{{"day", today},
                                    {"requests", 1.5},
                                    {"allowedFromBar", 0},
                                    {"deniedFromBar", 0},
                                    {"passedToTerminal", 0}}
                                   .dump()),
        7,
    };
    for (const QVariant& value : stored) {
        // Stored before makeStore, because the counts are read when the store is made.
        defaults->setValue("dailyStats", value);
        makeStore();
        SCOPED_TRACE(value.toString().toStdString());
        // Compares addresses to find the first element, which works because the loop variable is a
        // reference into the array.
        if (&value == &stored[0])
            EXPECT_EQ(store->stats(), (DailyStats{today, 4, 1, 2, 1}));
        else
            EXPECT_EQ(store->stats(), DailyStats::empty(today));
    }
}

// The counts are kept in the user's defaults file without a write per count:
// a hundred decisions in a row make a few writes, the file holds the final
// counts a moment later (what a kill -9 would leave) and after quitting.
TEST_F(SessionStorePermissions, ManyDecisionsWriteTheCountsAFewTimes) {
    const auto file = dir / "config" / "defaults.json";
    defaults = UserDefaults::atPath(file);
    makeStore();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        FakeReply reply = ask("s" + std::to_string(i % 4));
        store->resolve(store->pending().back().id, i % 2 ? Choice::allow : Choice::terminal, Source::panel,
                       true);
        ASSERT_TRUE(reply.answered());
    }
    const std::string today = DailyStats::dayText(clock->now());
    const DailyStats final{today, 100, 50, 0, 50};
    EXPECT_EQ(store->stats(), final);
    // One write per spell of changes, however many changes it holds.
    const auto spells = (std::chrono::steady_clock::now() - start) / UserDefaults::writeDelay;
    const auto onDisk = [&] {
        const auto stored = UserDefaults::atPath(file)->stringValue("dailyStats");
        return stored ? DailyStats::fromJSON(json::parse(stored->toStdString(), nullptr, false))
                      : std::nullopt;
    };
    while (onDisk() != final && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(onDisk(), final);
    EXPECT_LE(defaults->writes(), static_cast<uint64_t>(spells) + 2);

    FakeReply last = ask("s0");
    store->resolve(store->pending().back().id, Choice::block, Source::panel, true);
    defaults->flush(); // quitting
    EXPECT_EQ(onDisk(), (DailyStats{today, 101, 50, 1, 50}));
}

TEST_F(SessionStorePermissions, PauseBrakeIsDeliveredOnEveryToolCallUntilCleared) {
    send("UserPromptSubmit", {{"session_id", "c"}, {"prompt", "go"}});
    send("UserPromptSubmit", {{"session_id", "x"}, {"prompt", "go"}}, "codex");
    // Of the three sessions, c is the one the pause may catch: x runs under another provider and
    // this one has started but has no turn under way.
    send("SessionStart", {{"session_id", "idle"}});
    const UsageAlert alert{
        UUID::random(), UsageAlert::Kind::critical, UsageProvider::claude, "Week", 30, 12.5, {}};
    store->applyUsageChoice(UsageChoice::pause, alert);
    ASSERT_TRUE(store->lastChoice().has_value());
    EXPECT_EQ(store->lastChoice()->sessions, 1);
    ASSERT_EQ(store->brakes().size(), 1u);
    // A reference into the map of brakes, so it may be used only until the next prompt removes the
    // entry.
    const UsageBrake& brake = store->brakes().at("c");
    EXPECT_EQ(brake.usedPercent, 88);
    EXPECT_EQ(brake.windowTitle, "Week");

    // The same stop is sent for each attempt, and each time the session is shown as done with its
    // working time cleared.
    for (int i = 0; i < 3; ++i) {
        FakeReply reply = send("PreToolUse", {{"session_id", "c"}, {"tool_name", "Bash"}});
        EXPECT_EQ(reply.body(), *brake.hookOutput("PreToolUse", "claude", clock->now()));
        EXPECT_EQ(session("c").state, AgentState::done);
        EXPECT_FALSE(session("c").workingSince.has_value());
    }
    int notes = 0;
    for (const JournalEntry& entry : store->journal()) {
        if (entry.tool == "Quillmet") {
            ++notes;
            EXPECT_EQ(entry.summary, "Paused at 88% of Claude usage");
        }
    }
    // Three deliveries leave a single note in the journal; repeating it for each blocked call
    // would fill the list.
    EXPECT_EQ(notes, 1);
    // A pause speaks before a tool runs, so a tool result gets the empty body even while the brake
    // is set.
    EXPECT_EQ(send("PostToolUse", {{"session_id", "c"}, {"tool_name", "Bash"}}).body(), "");
    EXPECT_EQ(send("PreToolUse", {{"session_id", "x"}}, "codex").body(), "");

    send("UserPromptSubmit", {{"session_id", "c"}, {"prompt", "again"}});
    EXPECT_TRUE(store->brakes().empty());
    EXPECT_EQ(send("PreToolUse", {{"session_id", "c"}, {"tool_name", "Bash"}}).body(), "");
    EXPECT_EQ(session("c").state, AgentState::working);
}

TEST_F(SessionStorePermissions, PauseNoteInFrench) {
    send("UserPromptSubmit", {{"session_id", "c"}, {"prompt", "go"}});
    store->applyUsageChoice(
        UsageChoice::pause,
        UsageAlert{UUID::random(), UsageAlert::Kind::critical, UsageProvider::claude, "S", 30, 10, {}});
    // Switched after the choice was made and before the delivery: the note is worded when the
    // brake is delivered, not when it is set.
    L10n::setEnglishForTesting(false);
    send("PreToolUse", {{"session_id", "c"}});
    L10n::setEnglishForTesting(true);
    EXPECT_EQ(lastEntry().summary, "En pause à 90 % de l’usage Claude");
}

TEST_F(SessionStorePermissions, FinishStepBrakeIsDeliveredOnceOnTheNextToolResult) {
    send("UserPromptSubmit", {{"session_id", "x"}, {"prompt", "go"}}, "codex");
    const UsageAlert alert{
        UUID::random(), UsageAlert::Kind::critical, UsageProvider::codex, "5 h", 25, 12.6, {}};
    store->applyUsageChoice(UsageChoice::finishStep, alert);
    const UsageBrake brake = store->brakes().at("x");
    // 12.6 remaining is 87.4 used, which rounds to 87.
    EXPECT_EQ(brake.usedPercent, 87);

    // Neither a failed tool nor the start of one delivers this brake or uses it up; it waits for a
    // successful result.
    EXPECT_EQ(send("PostToolUseFailure", {{"session_id", "x"}, {"tool_name", "Bash"}}, "codex").body(), "");
    EXPECT_EQ(send("PreToolUse", {{"session_id", "x"}, {"tool_name", "Bash"}}, "codex").body(), "");
    FakeReply delivered = send("PostToolUse", {{"session_id", "x"}, {"tool_name", "Bash"}}, "codex");
    EXPECT_EQ(delivered.body(), *brake.hookOutput("PostToolUse", "codex", clock->now()));
    EXPECT_EQ(lastEntry().summary, "Finish the step: 87% of Codex usage");
    EXPECT_EQ(lastEntry().tool, "Quillmet");
    EXPECT_EQ(send("PostToolUse", {{"session_id", "x"}, {"tool_name", "Bash"}}, "codex").body(), "");
    // The delivery is remembered in a separate set, which is what keeps the second result silent.
    EXPECT_TRUE(store->brakeDelivered().count("x"));

    // A new choice on a later alert may deliver again.
    send("PreToolUse", {{"session_id", "x"}}, "codex");
    store->applyUsageChoice(UsageChoice::finishStep, alert);
    // Choosing again clears the mark of the earlier delivery; otherwise the new brake would stay
    // silent.
    EXPECT_FALSE(store->brakeDelivered().count("x"));
    EXPECT_NE(send("PostToolUse", {{"session_id", "x"}}, "codex").body(), "");

    send("Stop", {{"session_id", "x"}}, "codex");
    // The end of the turn drops the brake together with its delivery mark, so neither carries over
    // into the next turn.
    EXPECT_TRUE(store->brakes().empty());
    EXPECT_TRUE(store->brakeDelivered().empty());
}

TEST_F(SessionStorePermissions, UsageChoices) {
    send("UserPromptSubmit", {{"session_id", "c"}, {"prompt", "go"}});
    const auto alert = [](UsageProvider provider, double remaining) {
        return UsageAlert{UUID::random(), UsageAlert::Kind::critical, provider, "W", 30, remaining, {}};
    };
    store->applyUsageChoice(UsageChoice::keepGoing, alert(UsageProvider::claude, 10));
    EXPECT_FALSE(store->lastChoice().has_value());
    EXPECT_TRUE(store->brakes().empty());

    for (UsageProvider provider : {UsageProvider::cursor, UsageProvider::grok, UsageProvider::codex}) {
        EXPECT_TRUE(store->workingSessions(provider).empty());
        store->applyUsageChoice(UsageChoice::pause, alert(provider, 10));
        // A pause that catches no session still gives feedback, with a count of zero, and sets no
        // brake.
        EXPECT_EQ(store->lastChoice()->sessions, 0);
        EXPECT_TRUE(store->brakes().empty());
    }

    // Rounding of the used share: halves away from zero.
    for (const auto& [remaining, used] :
         {std::pair{12.5, 88}, {12.4, 88}, {12.6, 87}, {0.0, 100}, {100.0, 0}}) {
        // Each choice replaces the brake of c, so at("c") reads the latest one. 12.5 remaining is
        // 87.5 used and gives 88, 12.4 is 87.6 and also gives 88, 12.6 is 87.4 and gives 87.
        store->applyUsageChoice(UsageChoice::pause, alert(UsageProvider::claude, remaining));
        EXPECT_EQ(store->brakes().at("c").usedPercent, used) << remaining;
    }

    // Two choices 1 s apart: the first one's time clears the second's feedback.
    store->applyUsageChoice(UsageChoice::pause, alert(UsageProvider::claude, 10));
    clock->advance(1.0);
    store->applyUsageChoice(UsageChoice::pause, alert(UsageProvider::claude, 10));
    clock->advance(0.79);
    EXPECT_TRUE(store->lastChoice().has_value());
    // 1.0 + 0.79 + 0.01 makes 1.8 s since the first choice. The second one's feedback is cleared
    // after 0.8 s, unlike decision feedback, which an earlier timer leaves alone.
    clock->advance(0.01);
    EXPECT_FALSE(store->lastChoice().has_value());
}

TEST_F(SessionStorePermissions, DemoDataIsNotStoredOrAnswered) {
    AgentSession demo("demo", clock->now());
    demo.state = AgentState::waitingPermission;
    const PendingRequest request{UUID::random(), "demo",       "Bash",
                                 "npm test",     clock->now(), clock->now() + std::chrono::seconds(60)};
    // Takes the store's own day, so that a rollover does not wipe the demo counts when the request
    // is answered.
    const DailyStats stats{store->stats().day, 9, 5, 2, 1};
    store->injectDemo({demo}, {request}, stats);
    EXPECT_EQ(store->sessions().size(), 1u);
    EXPECT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(store->stats(), stats);
    EXPECT_FALSE(defaults->contains("dailyStats"));
    EXPECT_EQ(store->lastEventAt(), clock->now() - std::chrono::seconds(3));
    EXPECT_EQ(store->waitingCount(), 1);

    // The demo request answers like any other, without a reply to send to.
    store->resolve(request.id, Choice::allow, Source::island, true);
    EXPECT_TRUE(store->lastDecision()->allowed);
    EXPECT_EQ(session("demo").state, AgentState::working);

    // The demo journal goes to the file as given, noise included.
    send("PostToolUse", {{"session_id", "demo"}, {"tool_name", "Bash"}});
    const JournalEntry noise(UUID::random(), clock->now(), "demo", "shop", JournalEntry::Kind::tool,
                             "TodoWrite", "x", false);
    // Makes sure the tool is one that counts as noise; otherwise finding it in the journal would
    // prove nothing.
    ASSERT_TRUE(JournalText::isHarnessNoise("TodoWrite"));
    const SessionStore::DecisionFeedback feedback{UUID::random(), true, "shop", "npm test"};
    store->injectDemoJournal({noise}, feedback);
    // The demo journal replaces what the store had gathered, including the entry for the answer
    // given above.
    ASSERT_EQ(store->journal().size(), 1u);
    EXPECT_EQ(store->journal()[0].tool, "TodoWrite");
    EXPECT_EQ(store->journal()[0].agent, std::nullopt);
    EXPECT_EQ(store->lastDecision(), feedback);
    // Read back through a second JournalFile on the same path, to show that the file was replaced
    // too and not just the list in memory.
    EXPECT_EQ(JournalFile(dir / "journal.jsonl", 10).entries().size(), 1u);
}

TEST_F(SessionStorePermissions, PropertiesNotifyTheirChanges) {
    int sessions = 0, pending = 0, waiting = 0, stats = 0, journal = 0;
    QObject::connect(store.get(), &SessionStore::sessionsChanged, [&] { ++sessions; });
    QObject::connect(store.get(), &SessionStore::pendingChanged, [&] { ++pending; });
    QObject::connect(store.get(), &SessionStore::waitingCountChanged, [&] { ++waiting; });
    QObject::connect(store.get(), &SessionStore::statsChanged, [&] { ++stats; });
    QObject::connect(store.get(), &SessionStore::journalChanged, [&] { ++journal; });
    ask("s");
    store->resolve(only().id, Choice::allow, Source::island, true);
    // Session and count changes may be announced more than once per step, so they have a lower
    // bound. The queue has an exact count: one arrival and one departure.
    EXPECT_GE(sessions, 2);
    EXPECT_EQ(pending, 2);
    EXPECT_EQ(waiting, 2); // 0 → 1 → 0
    EXPECT_GE(stats, 2);
    // The answer is journaled and the arrival is not.
    EXPECT_EQ(journal, 1);
    EXPECT_EQ(store->property("waitingCount").toInt(), 0);
    store->setProperty("hooksInstalled", true);
    EXPECT_TRUE(store->hooksInstalled());
    // Reads the list through the Qt property, so its type has to survive the trip through
    // QVariant.
    EXPECT_EQ(store->property("pending").value<SessionStore::PendingList>().size(), 0u);
}

// The lists that follow the store row by row: every change to the queue and
// the table is told with its row or its session, the replaced ones as resets.
TEST_F(SessionStorePermissions, ChangesAreToldRowByRow) {
    std::vector<std::string> told;
    // The handler reads back(), so the signal must come after the request has joined the list.
    QObject::connect(store.get(), &SessionStore::pendingAppended,
                     [&] { told.push_back("+" + store->pending().back().sessionID); });
    QObject::connect(store.get(), &SessionStore::pendingErased,
                     [&](int row) { told.push_back("-" + std::to_string(row)); });
    QObject::connect(store.get(), &SessionStore::pendingReset, [&] { told.push_back("pending reset"); });
    QObject::connect(store.get(), &SessionStore::sessionStored,
                     [&](const std::string& id) { told.push_back("stored " + id); });
    QObject::connect(store.get(), &SessionStore::sessionErased,
                     [&](const std::string& id) { told.push_back("erased " + id); });
    QObject::connect(store.get(), &SessionStore::sessionsReset, [&] { told.push_back("sessions reset"); });
    FakeReply a = ask("a");
    FakeReply b = ask("b");
    FakeReply c = ask("c");
    // The session is told before its request, so a listener already knows the session when the row
    // appears.
    EXPECT_EQ(told, (std::vector<std::string>{"stored a", "+a", "stored b", "+b", "stored c", "+c"}));
    told.clear();
    store->resolve(store->pending()[1].id, Choice::allow, Source::panel, true);
    // On an answer the row goes first, then the session is stored with its new state.
    EXPECT_EQ(told, (std::vector<std::string>{"-1", "stored b"}));
    told.clear();
    c.hangUp();
    runQueued();
    // With b gone the rows are a and c, so c is now row 1, not 2.
    EXPECT_EQ(told, (std::vector<std::string>{"-1", "stored c"}));
    told.clear();
    send("SessionEnd", {{"session_id", "a"}});
    // When a session ends it is erased before its request's row is.
    EXPECT_EQ(told, (std::vector<std::string>{"erased a", "-0"}));
    told.clear();
    store->clearFinished();
    // c became idle when its agent hung up and is cleared; b is working after its answer and
    // stays.
    EXPECT_EQ(told, (std::vector<std::string>{"erased c"}));
    told.clear();
    store->injectDemo({}, {}, DailyStats{});
    // Injecting replaces both lists at once, so b gets no erase of its own, just the two resets.
    EXPECT_EQ(told, (std::vector<std::string>{"sessions reset", "pending reset"}));
}

} // namespace
} // namespace quillmet::test
