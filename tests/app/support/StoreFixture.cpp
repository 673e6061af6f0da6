/*
 * Builds the store under test and feeds it events. Each send makes a FakeReply, passes its
 * HookReply to the store and returns the recorder, so a test can look at the answer at once or
 * after later steps. The clock, defaults, journal folder and notifier belong to the fixture and
 * outlive a single store.
 */
#include "StoreFixture.h"

#include <QCoreApplication>
#include <QEvent>

namespace quillmet::test {

FakeReply::FakeReply() {
    // The callback holds the shared list and not `this`, so a FakeReply can be copied or returned
    // and still see later answers.
    auto answers = this->answers;
    reply =
        std::make_shared<HookReply>([answers](std::string answer) { answers->push_back(std::move(answer)); });
}

std::string FakeReply::body() const {
    // Anything but exactly one answer shows up in a failed comparison as "<0 answers>" or "<2
    // answers>".
    if (answers->size() != 1) return "<" + std::to_string(answers->size()) + " answers>";
    const std::string& answer = answers->front();
    const size_t head = answer.find("\r\n\r\n");
    // Skips the four characters of the blank line that ends the headers; without one the whole
    // answer is returned.
    return head == std::string::npos ? answer : answer.substr(head + 4);
}

SessionStore::Environment StoreTest::environment() {
    SessionStore::Environment environment;
    environment.clock = clock;
    environment.defaults = defaults;
    environment.journalPath = dir / "journal.jsonl";
    // Looks the pid up at each call, so a test can end a process after the store is built.
    environment.processHasEnded = [this](int32_t pid) { return endedProcesses.count(pid) > 0; };
    return environment;
}

void StoreTest::makeStore() {
    // The old store must be gone before the next one opens the same journal; plain assignment
    // would build the new one first.
    store.reset();
    store = std::make_unique<SessionStore>(environment());
    store->setNotifier(notifier);
}

void StoreTest::freshStore() {
    store.reset();
    std::filesystem::remove(dir / "journal.jsonl");
    defaults = UserDefaults::inMemory();
    // Cleared after the reset, so no call made by the old store remains.
    notifier->calls.clear();
    makeStore();
}

HookEvent StoreTest::event(const std::string& name, nlohmann::json payload, const std::string& agent) {
    return HookEvent(name, std::move(payload), std::nullopt, std::nullopt, std::nullopt, std::nullopt, agent);
}

FakeReply StoreTest::send(const std::string& name, nlohmann::json payload, const std::string& agent) {
    return send(event(name, std::move(payload), agent));
}

FakeReply StoreTest::send(const HookEvent& event) {
    FakeReply reply;
    store->handle(event, reply.reply);
    return reply;
}

FakeReply StoreTest::ask(const std::string& sessionID, const std::string& tool, const std::string& command) {
    return send("PermissionRequest", {{"session_id", sessionID},
                                      {"cwd", "/work/" + sessionID},
                                      {"tool_name", tool},
                                      {"tool_input", {{"command", command}}}});
}

const AgentSession& StoreTest::session(const std::string& id) const {
    // A placeholder lets a test on an unknown id fail on its values instead of on a bad iterator;
    // being static, it can be returned by reference.
    static const AgentSession missing("<missing>", {});
    const auto found = store->sessions().find(id);
    return found == store->sessions().end() ? missing : found->second;
}

void StoreTest::runQueued() {
    // Delivers only queued calls, to any receiver, and leaves other posted events waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

const JournalEntry& StoreTest::lastEntry() const {
    static const JournalEntry none(UUID(), {}, "<none>", "", JournalEntry::Kind::tool, "", "", false);
    return store->journal().empty() ? none : store->journal().back();
}

std::vector<JournalEntry> StoreTest::decisionEntries() const {
    std::vector<JournalEntry> list;
    for (const JournalEntry& entry : store->journal()) {
        if (entry.kind == JournalEntry::Kind::decision) list.push_back(entry);
    }
    return list;
}

} // namespace quillmet::test
