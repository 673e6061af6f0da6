#include "StoreFixture.h"

#include "L10n.h"

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillmet::test {
namespace {

using nlohmann::json;
using State = AgentState;

class SessionStoreEvents : public StoreTest {};

TEST_F(SessionStoreEvents, EventsSetTheSessionStateAndAreAnsweredAtOnce) {
    // The last field says whether workingSince is set after the step. It survives the waits inside
    // a turn and is cleared by Stop. A notification whose type is unknown or absent leaves the
    // state as it was.
    struct Step {
        std::string name;
        json payload;
        State state;
        bool workingSince;
    };
    // One session through a turn; each step is answered empty at once.
    const std::vector<Step> steps = {
        {"SessionStart", {{"session_id", "s"}}, State::idle, false},
        {"UserPromptSubmit", {{"session_id", "s"}, {"prompt", "fix it"}}, State::working, true},
        {"PreToolUse", {{"session_id", "s"}, {"tool_name", "Bash"}}, State::working, true},
        {"Notification",
         {{"session_id", "s"}, {"notification_type", "permission_prompt"}},
         State::waitingPermission,
         true},
        {"Notification",
         {{"session_id", "s"}, {"notification_type", "something_new"}},
         State::waitingPermission,
         true},
        {"PostToolUse", {{"session_id", "s"}, {"tool_name", "Bash"}}, State::working, true},
        {"Notification",
         {{"session_id", "s"}, {"notification_type", "idle_prompt"}},
         State::waitingInput,
         true},
        {"Notification", {{"session_id", "s"}}, State::waitingInput, true},
        {"PermissionRequest",
         {{"session_id", "s"}, {"tool_name", "AskUserQuestion"}},
         State::waitingInput,
         true},
        {"PermissionRequest",
         {{"session_id", "s"}, {"tool_name", "ExitPlanMode"}},
         State::waitingInput,
         true},
        {"Stop", {{"session_id", "s"}}, State::done, false},
        {"SomethingElse", {{"session_id", "s"}}, State::done, false},
    };
    for (const Step& step : steps) {
        // The clock moves before each event, so the two times checked below can match only if this
        // very event updated them, even where the state stays the same.
        clock->advance(1.0);
        FakeReply reply = send(step.name, step.payload);
        SCOPED_TRACE(step.name + " " + step.payload.dump());
        EXPECT_EQ(reply.body(), "");
        EXPECT_EQ(session("s").state, step.state);
        EXPECT_EQ(session("s").workingSince.has_value(), step.workingSince);
        EXPECT_EQ(session("s").lastActivity, clock->now());
        EXPECT_EQ(store->lastEventAt(), clock->now());
    }
    // Requests for AskUserQuestion and ExitPlanMode mark the session as waiting for input, but are
    // neither held nor counted.
    EXPECT_TRUE(store->pending().empty());
    EXPECT_EQ(store->stats().requests, 0);
}

TEST_F(SessionStoreEvents, WorkingSinceIsSetOnlyWhenWorkStarts) {
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "go"}});
    const auto started = clock->now();
    clock->advance(5.0);
    send("PreToolUse", {{"session_id", "s"}, {"tool_name", "Read"}});
    send("Notification", {{"session_id", "s"}, {"notification_type", "idle_prompt"}});
    // Five seconds in, neither a further tool call nor the start of a wait has moved the time.
    EXPECT_EQ(session("s").workingSince, started);
    clock->advance(5.0);
    send("PostToolUse", {{"session_id", "s"}, {"tool_name", "Read"}});
    // Work resumes after a wait, so the time starts again: it is now ten seconds after the prompt
    // and not the prompt's own time.
    EXPECT_EQ(session("s").workingSince, clock->now());
}

TEST_F(SessionStoreEvents, SessionFieldsComeFromTheEventsThatCarryThem) {
    HookEvent start = event("SessionStart",
                            {{"session_id", "s"},
                             {"cwd", "/Users/ana/shop"},
                             {"permission_mode", "default"},
                             {"session_title", "Shop"}},
                            "codex");
    // The terminal details and the pid are fields of the event beside its JSON, so they are set
    // here by hand.
    start.tty = "/dev/ttys004";
    start.agentPID = 4242;
    start.termProgram = "iTerm.app";
    start.termBundleID = "com.googlecode.iterm2";
    send(start);
    // Tool events come without terminal details; an empty title is ignored.
    send("PreToolUse",
         {{"session_id", "s"},
          {"tool_name", "mcp__github__create_issue"},
          {"session_title", ""},
          {"tool_input", {}}},
         "codex");

    const AgentSession& s = session("s");
    EXPECT_EQ(s.agent, "Codex");
    EXPECT_EQ(s.agentKey, "codex");
    EXPECT_EQ(s.cwd, "/Users/ana/shop");
    EXPECT_EQ(s.title, "Shop");
    EXPECT_EQ(s.permissionMode, "default");
    EXPECT_EQ(s.tty, "/dev/ttys004");
    EXPECT_EQ(s.pid, 4242);
    EXPECT_EQ(s.termProgram, "iTerm.app");
    EXPECT_EQ(s.termBundleID, "com.googlecode.iterm2");
    // The expected texts come from ToolSummary itself. What is checked is that the store passes it
    // the tool's name, its input and the folder known from the earlier event.
    EXPECT_EQ(s.lastTool, ToolSummary::label("mcp__github__create_issue"));
    EXPECT_EQ(s.lastToolSummary,
              ToolSummary::describe("mcp__github__create_issue", json::object(), "/Users/ana/shop"));

    // A PreToolUse without a tool name keeps the last tool.
    send("PreToolUse", {{"session_id", "s"}}, "claude");
    EXPECT_EQ(session("s").lastTool, ToolSummary::label("mcp__github__create_issue"));
    // The agent follows the latest event, so a call that comes in as claude renames a session
    // begun by codex.
    EXPECT_EQ(session("s").agent, "Claude Code");
}

TEST_F(SessionStoreEvents, JournalEntriesOfEvents) {
    // The event that creates a session journals before it is stored: the agent
    // comes from the call itself.
    send("PostToolUse",
         {{"session_id", "s"},
          {"cwd", "/w/shop"},
          {"tool_name", "Bash"},
          {"tool_input", {{"command", "make test"}}}},
         "codex");
    // A tool's result is enough to create a session, and it starts in the working state.
    EXPECT_EQ(session("s").state, State::working);
    ASSERT_EQ(store->journal().size(), 1u);
    EXPECT_EQ(lastEntry().kind, JournalEntry::Kind::command);
    EXPECT_EQ(lastEntry().tool, "Bash");
    EXPECT_EQ(lastEntry().project, "shop");
    EXPECT_EQ(lastEntry().summary, ToolSummary::describe("Bash", {{"command", "make test"}}, "/w/shop"));
    EXPECT_FALSE(lastEntry().failed);
    EXPECT_EQ(lastEntry().agent, "codex");

    // The failure event makes the same kind of entry as a success, with the failed flag set. The
    // kind follows from the tool, so Edit gives an edit.
    send("PostToolUseFailure", {{"session_id", "s"}, {"tool_name", "Edit"}}, "codex");
    EXPECT_EQ(lastEntry().kind, JournalEntry::Kind::edit);
    EXPECT_TRUE(lastEntry().failed);
    EXPECT_EQ(lastEntry().agent, "codex");

    // Longer than what a session keeps: the journal gets all 200 characters, the session the first
    // 140.
    const std::string prompt(200, 'p');
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", prompt}});
    EXPECT_EQ(lastEntry().kind, JournalEntry::Kind::prompt);
    EXPECT_EQ(lastEntry().tool, "Prompt");
    EXPECT_EQ(lastEntry().summary, prompt);
    EXPECT_EQ(session("s").lastPrompt, std::string(140, 'p'));

    send("Stop", {{"session_id", "s"}, {"last_assistant_message", "\nAll done.\nMore lines"}});
    EXPECT_EQ(lastEntry().kind, JournalEntry::Kind::turnEnd);
    EXPECT_EQ(lastEntry().tool, "Stop");
    EXPECT_EQ(lastEntry().summary, "All done.");

    // Nothing for these.
    const size_t before = store->journal().size();
    send("SessionStart", {{"session_id", "s"}});
    send("Notification", {{"session_id", "s"}, {"notification_type", "idle_prompt"}});
    send("PreToolUse", {{"session_id", "s"}, {"tool_name", "Bash"}});
    send("PostToolUse", {{"session_id", "s"}});
    EXPECT_EQ(store->journal().size(), before);

    send("SessionEnd", {{"session_id", "s"}, {"reason", "logout"}});
    EXPECT_EQ(lastEntry().kind, JournalEntry::Kind::sessionEnd);
    EXPECT_EQ(lastEntry().tool, "SessionEnd");
    EXPECT_EQ(lastEntry().summary, "logout");
    // The event carries no folder, so the project has to be taken from the session before it is
    // removed.
    EXPECT_EQ(lastEntry().project, "shop");
    EXPECT_EQ(store->sessions().count("s"), 0u);

    // The journal file holds what memory holds.
    JournalFile reread(dir / "journal.jsonl", 100);
    // A second reader of the same file shows that the entries were written as they came and do not
    // wait for the store to close.
    EXPECT_EQ(reread.entries().size(), store->journal().size());
}

TEST_F(SessionStoreEvents, SessionEndOfAnUnknownSessionIsJournalledAndLeavesNothing) {
    // With no stored session to ask, the project comes from the event: from its folder if it has
    // one, otherwise from the first six characters of the id.
    send("SessionEnd", {{"session_id", "0123456789abcdef"}});
    EXPECT_TRUE(store->sessions().empty());
    EXPECT_EQ(lastEntry().project, "Session 012345");
    EXPECT_EQ(lastEntry().summary, "");
    send("SessionEnd", {{"session_id", "x"}, {"cwd", "/w/api"}});
    EXPECT_EQ(lastEntry().project, "api");
}

// The result journalled at the end of a turn is the message's first line
// that is not blank (the line rules themselves: JournalText's tests).
TEST_F(SessionStoreEvents, TheResultIsTheFirstNonBlankLineOfTheLastMessage) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"\n\n   \nFirst real line\nmore", "First real line"},
        {"\r\n\r\n  indented \r\nnext", "indented"},
    };
    for (const auto& [message, line] : cases) {
        send("Stop", {{"session_id", "s"}, {"last_assistant_message", message}});
        EXPECT_EQ(lastEntry().summary, line) << json(message).dump();
    }
}

TEST_F(SessionStoreEvents, SystemPromptsAreNotTheUsers) {
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "real"}});
    send("Stop", {{"session_id", "s"}});
    // Taken after the real prompt and the end of its turn, so that just the system prompt can
    // change the count.
    const size_t before = store->journal().size();
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "  <system-reminder>note</system-reminder>"}});
    // The agent does start to work on such a prompt, so the state changes even though the text is
    // neither kept nor journalled.
    EXPECT_EQ(session("s").state, State::working);
    EXPECT_EQ(session("s").lastPrompt, "real");
    EXPECT_EQ(store->journal().size(), before);
}

TEST_F(SessionStoreEvents, InputAndDoneNotifications) {
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "go"}});
    send("Notification", {{"session_id", "s"}, {"notification_type", "permission_prompt"}});
    send("Notification",
         {{"session_id", "s"}, {"notification_type", "agent_needs_input"}, {"message", "Hi?"}});
    send("Notification", {{"session_id", "s"}, {"notification_type", "elicitation_dialog"}});
    // One call out of three notifications: a permission prompt is not an input notification, and
    // the dialog comes while the session already waits for input.
    EXPECT_EQ(notifier->calls, (std::vector<std::string>{"input s Hi?"}));

    // Stop while waiting: no done notification.
    send("Stop", {{"session_id", "s"}});
    // 20 s of work is not enough; 21 s is.
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "go"}});
    clock->advance(20.0);
    send("Stop", {{"session_id", "s"}});
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "go"}});
    clock->advance(21.0);
    send("Stop", {{"session_id", "s"}});
    EXPECT_EQ(notifier->calls, (std::vector<std::string>{"input s Hi?", "done s"}));

    // The settings switch them off; anything but a Bool counts as unset.
    notifier->calls.clear();
    defaults->setValue("notifyInput", false);
    defaults->setValue("notifyDone", 0);
    send("Notification", {{"session_id", "s"}, {"notification_type", "idle_prompt"}});
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "go"}});
    clock->advance(30.0);
    send("Stop", {{"session_id", "s"}});
    // The integer 0 is not false, so the done notification keeps its default and still comes,
    // while the input one is off.
    EXPECT_EQ(notifier->calls, (std::vector<std::string>{"done s"}));

    // No notifier: nothing breaks.
    store->setNotifier(nullptr);
    send("Notification", {{"session_id", "t"}, {"notification_type", "idle_prompt"}});
    EXPECT_EQ(session("t").state, State::waitingInput);
}

TEST_F(SessionStoreEvents, OrderedSessionsAndWaitingCount) {
    const std::pair<std::string, std::string> events[] = {
        {"a", "SessionStart"},     {"b", "UserPromptSubmit"}, {"c", "Stop"},
        {"d", "UserPromptSubmit"}, {"e", "Notification"},
    };
    for (const auto& [id, name] : events) {
        clock->advance(1.0);
        send(name, {{"session_id", id}, {"prompt", "x"}, {"notification_type", "idle_prompt"}});
    }
    std::vector<std::string> order;
    for (const AgentSession& s : store->orderedSessions())
        order.push_back(s.id);
    EXPECT_EQ(order, (std::vector<std::string>{"e", "d", "b", "c", "a"}));
    // The tray's first four, in the same order; ties (same state and time) by id.
    EXPECT_EQ(store->leadingStates(4), (std::vector<AgentState>{AgentState::waitingInput, AgentState::working,
                                                                AgentState::working, AgentState::done}));
    EXPECT_EQ(store->leadingStates(9).size(), 5u);
    send("UserPromptSubmit", {{"session_id", "b2"}, {"prompt", "x"}});
    send("UserPromptSubmit", {{"session_id", "b1"}, {"prompt", "x"}});
    std::vector<AgentState> ordered;
    for (const AgentSession& s : store->orderedSessions())
        ordered.push_back(s.state);
    ordered.resize(4);
    EXPECT_EQ(store->leadingStates(4), ordered);
    EXPECT_EQ(store->orderedSessions()[1].id, "b1");
    store->remove("b1");
    store->remove("b2");

    EXPECT_EQ(store->waitingCount(), 1);
    send("Notification", {{"session_id", "a"}, {"notification_type", "idle_prompt"}});
    ask("p");
    EXPECT_EQ(store->waitingCount(), 3);
    ask("p");
    ask("p");
    send("Notification", {{"session_id", "a"}, {"notification_type", "nothing"}});
    EXPECT_EQ(store->pending().size(), 3u);
    EXPECT_EQ(store->waitingCount(), 3);
}

TEST_F(SessionStoreEvents, MissingOrMistypedKeysNeverFail) {
    const std::string names[] = {"SessionStart",
                                 "SessionEnd",
                                 "UserPromptSubmit",
                                 "PreToolUse",
                                 "PostToolUse",
                                 "PostToolUseFailure",
                                 "Notification",
                                 "Stop",
                                 "PermissionRequest",
                                 "Weird",
                                 ""};
    // Wrong types, empty ids and broken UTF-8, each sent with every event name: 11 names by 6
    // payloads make 66 calls, of which the 6 permission requests are held.
    const json payloads[] = {
        json::object(),
        {{"session_id", 12}, {"cwd", false}, {"tool_name", json::array()}, {"tool_input", "x"}},
        {{"prompt", json::object()}, {"notification_type", 3}, {"message", nullptr}, {"reason", 1.5}},
        {{"last_assistant_message", json::array({"a"})},
         {"session_title", 7},
         {"permission_mode", json::object()}},
        {{"session_id", ""}, {"tool_name", "Bash"}, {"tool_input", {{"command", json::array({1, 2})}}}},
        {{"session_id", std::string("\xFF\xFE bad utf8")},
         {"prompt", std::string("\xC3")},
         {"cwd", "\xE2\x82"}},
    };
    // A copy of a FakeReply shares its answers with the original, so the copies kept here see a
    // reply that is sent later.
    std::vector<FakeReply> held;
    for (const std::string& name : names) {
        for (const json& payload : payloads) {
            FakeReply reply = send(name, payload);
            // The default dump() throws on invalid UTF-8, which the last payload contains, so the
            // trace replaces the bad bytes.
            SCOPED_TRACE(name + " " + payload.dump(-1, ' ', false, json::error_handler_t::replace));
            // A permission request is held (the tool is "?" when it is not text);
            // everything else is answered at once.
            if (name == "PermissionRequest") {
                EXPECT_FALSE(reply.answered());
                held.push_back(reply);
            } else {
                EXPECT_EQ(reply.answers->size(), 1u);
            }
        }
    }
    // Sessions without an id share "unknown".
    EXPECT_EQ(store->sessions().count("unknown"), 1u);
    // The events sent after the permission requests, many of them for the same sessions, have
    // removed none of them.
    ASSERT_EQ(store->pending().size(), held.size());
    EXPECT_EQ(store->pending().front().tool, "?");
    // Each resolve has to take the front request out of the queue, or the loop would not end.
    while (!store->pending().empty()) {
        store->resolve(store->pending().front().id, SessionStore::Choice::allow, JournalEntry::Source::panel,
                       true);
    }
    for (const FakeReply& reply : held)
        EXPECT_EQ(reply.answers->size(), 1u);
}

TEST_F(SessionStoreEvents, AnUnknownEventIsStoredAndAnsweredEmpty) {
    FakeReply reply = send("BrandNewHook", {{"session_id", "s"}, {"cwd", "/w/x"}});
    EXPECT_EQ(reply.body(), "");
    EXPECT_EQ(session("s").cwd, "/w/x");
    // Idle is the state a session starts in; an unknown event fills in the folder but does not
    // touch the state.
    EXPECT_EQ(session("s").state, State::idle);
    EXPECT_TRUE(store->journal().empty());
}

TEST_F(SessionStoreEvents, PruneSweepRemovesSessionsWhoseAgentIsGone) {
    HookEvent withPid = event("SessionStart", {{"session_id", "ended"}});
    withPid.agentPID = 5000;
    send(withPid);
    withPid = event("SessionStart", {{"session_id", "alive"}});
    withPid.agentPID = 5001;
    send(withPid);
    withPid = event("SessionStart", {{"session_id", "init"}});
    withPid.agentPID = 1;
    send(withPid);
    send("SessionStart", {{"session_id", "silent"}});
    endedProcesses = {5000, 1};
    FakeReply held = ask("ended");

    // Long enough for one sweep. The request held for the lost agent is answered empty and leaves
    // no decision in the journal.
    clock->advance(5.0);
    EXPECT_EQ(store->sessions().count("ended"), 0u);
    EXPECT_EQ(held.body(), "");
    EXPECT_TRUE(store->pending().empty());
    EXPECT_TRUE(decisionEntries().empty());
    EXPECT_EQ(store->sessions().count("alive"), 1u);
    EXPECT_EQ(store->sessions().count("init"), 1u);

    // Without a pid, three hours of silence are allowed; the sweep after them removes it.
    clock->advance(10800.0 - 5.0); // a sweep lands exactly on 3 h
    // 5 s and 10795 s make exactly 10800 s of silence, which is still allowed. The sweep at 10805
    // s is the first beyond the limit.
    EXPECT_EQ(store->sessions().count("silent"), 1u);
    send("SessionStart", {{"session_id", "fresh"}});
    clock->advance(5.0);
    EXPECT_EQ(store->sessions().count("silent"), 0u);
    EXPECT_EQ(store->sessions().count("fresh"), 1u);
    // This session has been silent just as long, but its process still runs, so the limit does not
    // apply to it.
    EXPECT_EQ(store->sessions().count("alive"), 1u);
}

TEST_F(SessionStoreEvents, ProcessLivenessBySignal) {
    EXPECT_FALSE(SessionStore::Environment::processHasEndedBySignal(::getpid()));
    // A child that has exited and been reaped no longer exists.
    pid_t child = ::fork();
    // Plain exit() would run the exit handlers and flush the buffers that the child inherited from
    // the test program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // Until its parent waits for it, an exited child remains as a zombie that a signal check still
    // finds.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(SessionStore::Environment::processHasEndedBySignal(child));
}

TEST_F(SessionStoreEvents, RemoveAndClearFinished) {
    send("SessionStart", {{"session_id", "idle"}});
    send("Stop", {{"session_id", "done"}});
    send("UserPromptSubmit", {{"session_id", "busy"}, {"prompt", "x"}});
    ask("asking");
    store->clearFinished();
    // Idle and done sessions are cleared; the one at work and the one with a held request stay,
    // and so does the request.
    EXPECT_EQ(store->sessions().size(), 2u);
    EXPECT_EQ(store->pending().size(), 1u);
    store->remove("busy");
    EXPECT_EQ(store->sessions().count("busy"), 0u);
    // An id that comes back starts afresh.
    clock->advance(10.0);
    send("PreToolUse", {{"session_id", "busy"}});
    // A start time of now shows that nothing of the removed session was kept.
    EXPECT_EQ(session("busy").startedAt, clock->now());
}

TEST_F(SessionStoreEvents, EventsFromAnotherThreadArriveInOrder) {
    HookServer::Handler handler = store->hookHandler();
    std::vector<FakeReply> replies(50);
    // Plays the part of the server's thread. It touches the store only through the handler, and is
    // joined before the results are read.
    std::thread server([&] {
        for (size_t i = 0; i < replies.size(); ++i) {
            handler(event("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "n" + std::to_string(i)}}),
                    replies[i].reply);
        }
    });
    server.join();
    // Nothing is journalled yet: on the other thread the handler just queues, and the store
    // changes when the queue runs on this one.
    EXPECT_TRUE(store->journal().empty());
    runQueued();
    ASSERT_EQ(store->journal().size(), replies.size());
    for (size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(store->journal()[i].summary, "n" + std::to_string(i));
        EXPECT_TRUE(replies[i].answered());
    }

    // Once the store is gone, the handler drops events without touching it.
    store.reset();
    FakeReply late;
    handler(event("Stop", {{"session_id", "s"}}), late.reply);
    runQueued();
    // A dropped event gets no reply either, not even an empty one.
    EXPECT_FALSE(late.answered());
}

// During a burst of permission requests, an agent's other calls are not kept
// behind other sessions' cards; a session's own calls keep their order.
TEST_F(SessionStoreEvents, CallsAnsweredAtOnceGoAheadOfOtherSessionsRequests) {
    HookServer::Handler handler = store->hookHandler();
    const auto request = [](const std::string& sessionID) {
        return event("PermissionRequest",
                     {{"session_id", sessionID}, {"tool_name", "Bash"}, {"tool_input", {{"command", "ls"}}}});
    };
    FakeReply first, second, third, other, own, ownPrompt;
    handler(request("a"), first.reply);
    handler(request("b"), second.reply);
    handler(event("PreToolUse", {{"session_id", "c"}}), other.reply);
    handler(event("UserPromptSubmit", {{"session_id", "b"}, {"prompt", "after b's request"}}),
            ownPrompt.reply);
    handler(request("d"), third.reply);
    handler(event("PreToolUse", {{"session_id", "a"}}), own.reply);

    // What had been answered as each request came in.
    std::vector<std::string> seen;
    QObject::connect(store.get(), &SessionStore::pendingChanged, [&] {
        std::string line = std::to_string(store->pending().size()) + ":";
        if (other.answered()) line += " c";
        if (own.answered()) line += " a";
        if (ownPrompt.answered()) line += " b";
        seen.push_back(line);
    });
    runQueued();
    EXPECT_EQ(seen, (std::vector<std::string>{"1: c", "2: c a", "3: c a b"}));
    ASSERT_EQ(store->pending().size(), 3u);
    EXPECT_EQ(store->pending()[2].sessionID, "d");
    EXPECT_EQ(session("b").state, AgentState::working);

    // The agent of a's held request hangs up behind a burst of other sessions'
    // requests, between two calls of its own: its departure is applied in a's
    // order, after the prompt that came before it and before the tool result
    // that came after it.
    std::vector<FakeReply> burst(300);
    for (size_t i = 0; i < burst.size(); ++i)
        handler(request("other" + std::to_string(i)), burst[i].reply);
    FakeReply before, after;
    handler(event("UserPromptSubmit", {{"session_id", "a"}, {"prompt", "before the hang-up"}}), before.reply);
    first.hangUp();
    handler(event("PostToolUse",
                  {{"session_id", "a"}, {"tool_name", "Bash"}, {"tool_input", {{"command", "ls"}}}}),
            after.reply);
    runQueued();
    std::vector<std::string> journalOfA;
    for (const JournalEntry& entry : store->journal()) {
        if (entry.sessionID != "a") continue;
        journalOfA.push_back(entry.kind == JournalEntry::Kind::decision
                                 ? "decision " +
                                       std::string(entry.decision ? JournalEntry::name(*entry.decision) : "")
                                 : entry.summary);
    }
    EXPECT_EQ(journalOfA, (std::vector<std::string>{"before the hang-up", "decision cancelled", "ls"}));
    EXPECT_EQ(session("a").state, AgentState::working);
    EXPECT_EQ(store->pending().size(), 2u + burst.size());
}

} // namespace
} // namespace quillmet::test
