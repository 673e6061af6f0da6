#pragma once

#include <gtest/gtest.h>

#include "SessionStore.h"
#include "TempDir.h"
#include "platform/ManualClock.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillmet::test {

// A held reply that records what the store answered.
struct FakeReply {
    std::shared_ptr<HookReply> reply;
    std::shared_ptr<std::vector<std::string>> answers = std::make_shared<std::vector<std::string>>();

    FakeReply();
    bool answered() const { return !answers->empty(); }
    // The body of the one answer (empty for the empty answer).
    std::string body() const;
    // The agent hangs up.
    void hangUp() const { reply->markGone(); }
};

// Records every call of the store into the notifier.
class RecordingNotifier : public NotifierBase {
public:
    std::vector<std::string> calls;

    void notifyPermission(const PendingRequest& request, const AgentSession& session) override {
        calls.push_back("permission " + session.id + " " + request.tool);
    }
    void notifyInput(const AgentSession& session, const std::optional<std::string>& message) override {
        calls.push_back("input " + session.id + " " + message.value_or("<none>"));
    }
    void notifyDone(const AgentSession& session) override { calls.push_back("done " + session.id); }
    void removePermissionNotification(const UUID& id) override {
        calls.push_back("remove " + id.uuidString());
    }
};

// A store on a manual clock, memory-only defaults, a journal in a temporary
// folder and a recording notifier.
class StoreTest : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::set<int32_t> endedProcesses;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::unique_ptr<SessionStore> store;

    void SetUp() override { makeStore(); }
    void TearDown() override { store.reset(); }

    void makeStore();
    // A new store with nothing left of the last one: no defaults, no journal.
    void freshStore();
    SessionStore::Environment environment();

    static HookEvent event(const std::string& name, nlohmann::json payload,
                           const std::string& agent = "claude");
    // Hands the event to the store with a fresh recording reply.
    FakeReply send(const std::string& name, nlohmann::json payload, const std::string& agent = "claude");
    FakeReply send(const HookEvent& event);
    // A permission request of session `sessionID` for `tool`.
    FakeReply ask(const std::string& sessionID, const std::string& tool = "Bash",
                  const std::string& command = "ls");

    const AgentSession& session(const std::string& id) const;
    // Runs the queued calls posted to the store from other threads.
    static void runQueued();
    // The last journal entry.
    const JournalEntry& lastEntry() const;
    std::vector<JournalEntry> decisionEntries() const;
};

} // namespace quillmet::test
