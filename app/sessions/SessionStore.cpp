#include "SessionStore.h"

#include "JournalText.h"
#include "L10n.h"
#include "Motion.h"
#include "QuillmetPaths.h"
#include "Snapshot.h"
#include "Text.h"
#include "platform/SystemClock.h"

#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <malloc.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace quillmet {

// The way in from other threads. The store clears `store` before it goes, so
// nothing is posted to a destroyed object; what was posted before is discarded
// by Qt with the object.
struct SessionStore::Gate {
    // Guards the fields below. turn() releases it while a call is handled, so threads that bring
    // new calls do not wait for that work.
    std::mutex lock;
    SessionStore* store = nullptr;

    // A hook call, or the departure of a held request's agent, waiting for the
    // main thread.
    struct Call {
        HookEvent event;
        std::shared_ptr<HookReply> reply;
        std::optional<UUID> departure; // the request whose agent hung up
        uint64_t arrival = 0;
    };
    // Each session's calls in arrival order, so that a session's calls keep
    // their order and its next call is found without looking at the others'.
    std::unordered_map<std::string, std::deque<Call>> sessions;
    // The first waiting call of each session, by arrival; the same for the
    // sessions whose first call is answered at once.
    std::map<uint64_t, std::string> heads;
    std::map<uint64_t, std::string> quickHeads;
    uint64_t arrivals = 0;
    // True from the posting of a turn until that turn starts. At most one turn is waiting at a
    // time, so a burst of 1000 calls does not put 1000 events in Qt's queue.
    bool turnPosted = false;

    // A permission request is the one call that is held, and the dearest to
    // take in (its card, its countdown); every other call is answered at once,
    // and a departure only ends a card.
    static bool isQuick(const Call& call) {
        return call.departure.has_value() || call.event.name != "PermissionRequest";
    }

    static void arrive(const std::shared_ptr<Gate>& gate, Call call, const std::string& sessionID) {
        std::lock_guard guard(gate->lock);
        if (gate->store == nullptr) return;
        call.arrival = ++gate->arrivals;
        std::deque<Call>& queue = gate->sessions[sessionID];
        queue.push_back(std::move(call));
        if (queue.size() == 1) gate->addHead(sessionID, queue.front());
        if (!gate->turnPosted) postTurn(gate);
    }

    static void arrive(const std::shared_ptr<Gate>& gate, HookEvent event, std::shared_ptr<HookReply> reply) {
        const std::string sessionID = event.sessionID();
        arrive(gate, Call{std::move(event), std::move(reply), std::nullopt, 0}, sessionID);
    }

    // The agent of a held request hung up: its end is applied in its session's
    // order, after the calls of that session that came before it and before
    // those that come after.
    static void depart(const std::shared_ptr<Gate>& gate, UUID requestID, const std::string& sessionID) {
        arrive(gate, Call{HookEvent{}, nullptr, requestID, 0}, sessionID);
    }

    // Lock held.
    void addHead(const std::string& sessionID, const Call& call) {
        heads.emplace(call.arrival, sessionID);
        if (isQuick(call)) quickHeads.emplace(call.arrival, sessionID);
    }

    // Lock held.
    static void postTurn(const std::shared_ptr<Gate>& gate) {
        gate->turnPosted = true;
        // The closure holds the gate by shared pointer, so the gate outlives a turn even if the
        // store is destroyed meanwhile.
        QMetaObject::invokeMethod(
            gate->store, [gate] { turn(gate); }, Qt::QueuedConnection);
    }

    // Main thread: handles the calls as they come, also those that arrive
    // meanwhile, and leaves the rest to a later turn once `slice` has passed,
    // so a long burst does not hold off the windows' frames. Not one call per
    // turn: a frame between every two of a burst's requests would make its
    // intake many times slower.
    static void turn(const std::shared_ptr<Gate>& gate) {
        constexpr auto slice = std::chrono::milliseconds(1000);
        const auto end = std::chrono::steady_clock::now() + slice;
        std::unique_lock guard(gate->lock);
        gate->turnPosted = false;
        while (gate->store != nullptr && !gate->heads.empty()) {
            if (std::chrono::steady_clock::now() >= end) {
                if (!gate->turnPosted) postTurn(gate);
                return;
            }
            SessionStore* store = gate->store;
            Call call = gate->takeNext();
            guard.unlock();
            if (call.departure)
                store->dropPending(*call.departure);
            else
                store->handle(call.event, call.reply);
            guard.lock();
        }
    }

    // Lock held, a call waiting. The oldest call answered at once that is
    // first in its session goes ahead of the permission requests queued before
    // it: during a burst of requests an agent's other calls are not kept
    // waiting behind other sessions' cards, and each session's calls keep
    // their order. Without one, the oldest call.
    Call takeNext() {
        const auto head = quickHeads.empty() ? heads.begin() : quickHeads.begin();
        const uint64_t arrival = head->first;
        const std::string sessionID = head->second;
        heads.erase(arrival);
        quickHeads.erase(arrival);
        const auto queue = sessions.find(sessionID);
        Call call = std::move(queue->second.front());
        queue->second.pop_front();
        if (queue->second.empty())
            sessions.erase(queue);
        else
            addHead(sessionID, queue->second.front());
        return call;
    }

    // Lock held: forgets every waiting call.
    void clear() {
        sessions.clear();
        heads.clear();
        quickHeads.clear();
    }
};

namespace {

constexpr const char* notifyInputKey = "notifyInput";
constexpr const char* notifyDoneKey = "notifyDone";
constexpr const char* notifyPermissionKey = "notifyPermission";
constexpr const char* waitSecondsKey = "waitSeconds";
constexpr const char* dailyStatsKey = "dailyStats";

// Far beyond any choice of the settings; keeps the deadline arithmetic in range.
constexpr double longestWaitSeconds = 366.0 * 24 * 3600;

// Truncates to the clock's tick. The result must fit the clock's range, so an unbounded number of
// seconds has to be capped by the caller, as waitSeconds() does.
Clock::Date::duration wallSeconds(double seconds) {
    return std::chrono::duration_cast<Clock::Date::duration>(std::chrono::duration<double>(seconds));
}

void setWorking(AgentSession& session, Clock::Date now) {
    // Repeated calls while the session is working keep the first time; Stop measures the length of
    // the work from it.
    if (session.state != AgentState::working) session.workingSince = now;
    session.state = AgentState::working;
}

bool isInputNotification(const std::string& type) {
    return type == "idle_prompt" || type == "agent_needs_input" || type == "elicitation_dialog" ||
           type == "elicitation_url_dialog";
}

std::string percentText(int value) {
    return std::to_string(value);
}

} // namespace

// MARK: - Environment

SessionStore::Environment SessionStore::Environment::standard() {
    return standard(Snapshot::processArguments());
}

SessionStore::Environment SessionStore::Environment::standard(const std::vector<std::string>& arguments) {
    Environment environment;
    environment.clock = std::make_shared<SystemClock>();
    environment.processHasEnded = &Environment::processHasEndedBySignal;
    if (Snapshot::isActive(arguments)) {
        // Demo data must never reach the user's own settings or journal.
        environment.defaults = UserDefaults::inMemory();
        environment.journalPath = demoJournalPath();
    } else {
        environment.defaults = UserDefaults::standard();
        environment.journalPath = QuillmetPaths::forCurrentUser().journalFile();
    }
    return environment;
}

bool SessionStore::Environment::processHasEndedBySignal(int32_t pid) {
    // Signal 0 delivers nothing and only tests the process. Only ESRCH means it is gone; EPERM
    // means it exists but belongs to another user, so it counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::filesystem::path SessionStore::Environment::demoJournalPath() {
    const std::string name = "quillmet-demo-journal.jsonl";
    // Every run gets a fresh folder of its own, closed to others: runs side by
    // side never share a journal, and nobody else can put a link where it will
    // be written. Snapshot mode removes it when it ends. In $XDG_RUNTIME_DIR
    // when that is the user's own private folder, else in the temporary folder.
    std::filesystem::path base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat info {};
        if (::lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
            (info.st_mode & 077) == 0) {
            base = runtime;
        }
    }
    if (base.empty()) {
        std::error_code error;
        base = std::filesystem::temp_directory_path(error);
        if (error) base = "/tmp";
    }
    std::string pattern = (base / "quillmet-demo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        // No private folder at all: the journal stays in memory. Its writes fail
        // under /dev/null, which is no folder and never becomes one; a made-up
        // folder in the temporary folder could be made first by someone else,
        // with a link in it where the journal would be written.
        return std::filesystem::path("/dev/null") / name;
    }
    return std::filesystem::path(pattern) / name;
}

// MARK: - Life

SessionStore::SessionStore(QObject* parent) : SessionStore(Environment::standard(), parent) {}

SessionStore::SessionStore(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), gate_(std::make_shared<Gate>()) {
    if (!environment_.clock) environment_.clock = std::make_shared<SystemClock>();
    if (!environment_.defaults) environment_.defaults = UserDefaults::inMemory();
    if (!environment_.processHasEnded) environment_.processHasEnded = &Environment::processHasEndedBySignal;
    gate_->store = this;
    connect(environment_.defaults.get(), &UserDefaults::noticeChanged, this,
            &SessionStore::settingsNoticeChanged);

    journalFile_ = std::make_unique<JournalFile>(environment_.journalPath, journalMemory);
    stats_ = loadStats();
    journal_ = journalFile_->entries();

    armPrune();
}

void SessionStore::armPrune() {
    // Re-armed before each sweep: the sweep runs for the life of the store.
    pruneTimer_ = environment_.clock->schedule(Clock::seconds(pruneInterval), Clock::Kind::monotonic, [this] {
        armPrune();
        prune();
    });
}

SessionStore::~SessionStore() {
    // Calls not taken in yet are dropped with the store, unanswered.
    std::unordered_map<std::string, std::deque<Gate::Call>> untaken;
    {
        std::lock_guard guard(gate_->lock);
        gate_->store = nullptr;
        untaken.swap(gate_->sessions);
        gate_->clear();
    }
    // The delayed work goes before the clock it was scheduled on.
    tasks_.clear();
    timeouts_.clear();
    pruneTimer_.reset();
}

const std::set<std::string>& SessionStore::passthroughTools() {
    static const std::set<std::string> tools{"AskUserQuestion", "ExitPlanMode"};
    return tools;
}

HookServer::Handler SessionStore::hookHandler() {
    // The handler holds the gate and not the store, so it can be called from another thread, and
    // even after the store is gone, when the call is simply discarded.
    std::shared_ptr<Gate> gate = gate_;
    return [gate](HookEvent event, std::shared_ptr<HookReply> reply) {
        Gate::arrive(gate, std::move(event), std::move(reply));
    };
}

void SessionStore::noteRefused(const HookEvent& event) {
    if (event.name != "PermissionRequest") return;
    const std::string id = event.sessionID();
    JournalEntry noted =
        entry(id, projectName(id), JournalEntry::Kind::tool, "Quillmet",
              quillmet::tr("Laissée au terminal, trop de demandes ouvertes : " + event.toolSummary(),
                           "Left to the terminal, too many requests open: " + event.toolSummary()));
    noted.agent = event.agent;
    log(std::move(noted));
}

// MARK: - Published fields

void SessionStore::setServerError(const OptionalText& text) {
    if (serverError_ == text) return;
    serverError_ = text;
    emit serverErrorChanged();
}

void SessionStore::setHooksInstalled(bool installed) {
    if (hooksInstalled_ == installed) return;
    hooksInstalled_ = installed;
    emit hooksInstalledChanged();
}

void SessionStore::setCodexHooksInstalled(bool installed) {
    if (codexHooksInstalled_ == installed) return;
    codexHooksInstalled_ = installed;
    emit codexHooksInstalledChanged();
}

void SessionStore::setJournal(JournalList entries) {
    journal_ = std::move(entries);
    emit journalChanged();
}

namespace {

bool isWaiting(const AgentSession& session) {
    return session.state == AgentState::waitingPermission || session.state == AgentState::waitingInput;
}

} // namespace

void SessionStore::storeSession(const AgentSession& session) {
    const auto found = sessions_.find(session.id);
    // Read before the entry is overwritten, because the count moves by the difference: a waiting
    // session that starts working gives 0 - 1 = -1, a new waiting one gives +1, and no change
    // gives 0.
    const bool wasWaiting = found != sessions_.end() && isWaiting(found->second);
    waitingSessions_ += static_cast<int>(isWaiting(session)) - static_cast<int>(wasWaiting);
    if (found != sessions_.end())
        found->second = session;
    else
        sessions_.emplace(session.id, session);
    // Emitted after the table and the count are updated, so a slot that reads the store sees the
    // new session. The signal naming the session comes before the general one.
    emit sessionStored(session.id);
    emit sessionsChanged();
    updateWaitingCount();
}

void SessionStore::eraseSession(const std::string& sessionID) {
    const auto found = sessions_.find(sessionID);
    if (found == sessions_.end()) return;
    if (isWaiting(found->second)) --waitingSessions_;
    sessions_.erase(found);
    emit sessionErased(sessionID);
    emit sessionsChanged();
    updateWaitingCount();
}

void SessionStore::setPending(PendingList pending) {
    pending_ = std::move(pending);
    emit pendingReset();
    emit pendingChanged();
    updateWaitingCount();
}

void SessionStore::appendPending(const PendingRequest& request) {
    pending_.push_back(request);
    // The most requests held at once since prune() last reset it; prune() uses it to decide
    // whether returning memory is worthwhile.
    heldPeak_ = std::max(heldPeak_, pending_.size());
    emit pendingAppended();
    emit pendingChanged();
    updateWaitingCount();
}

void SessionStore::erasePending(size_t row) {
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(row));
    // Carries the row the request had before it was removed; pending_ no longer contains it when
    // slots run.
    emit pendingErased(static_cast<int>(row));
    emit pendingChanged();
    updateWaitingCount();
}

void SessionStore::setStats(DailyStats stats) {
    stats_ = std::move(stats);
    emit statsChanged();
}

void SessionStore::setLastDecision(OptionalDecision feedback) {
    lastDecision_ = std::move(feedback);
    emit lastDecisionChanged();
}

void SessionStore::setLastChoice(OptionalChoice feedback) {
    lastChoice_ = std::move(feedback);
    emit lastChoiceChanged();
}

void SessionStore::dropBrake(const std::string& sessionID) {
    const bool removed = brakes_.erase(sessionID) > 0;
    // Forgotten along with the brake; otherwise a later brake on the same session would count as
    // already delivered.
    brakeDelivered_.erase(sessionID);
    if (removed) emit brakesChanged();
}

void SessionStore::updateWaitingCount() {
    // waitingCount_ holds the last announced value, so changes that leave the count the same emit
    // nothing.
    const int count = waitingCount();
    if (count == waitingCount_) return;
    waitingCount_ = count;
    emit waitingCountChanged();
}

void SessionStore::later(Clock::Duration delay, Clock::Kind kind, std::function<void()> work) {
    // Each task gets its own key, under which its handle stays in tasks_ until it runs. Clearing
    // the map in the destructor therefore drops the work still waiting.
    const uint64_t key = ++taskSequence_;
    tasks_[key] = environment_.clock->schedule(delay, kind, [this, key, work = std::move(work)] {
        // Erasing the entry can destroy this closure, so the work is copied to a local first and
        // no capture is used after the erasure.
        auto run = work;
        tasks_.erase(key);
        run();
    });
}

void SessionStore::answerEmpty(const std::shared_ptr<HookReply>& reply) {
    if (reply) reply->send(std::nullopt);
}

// MARK: - Hook events

void SessionStore::handle(const HookEvent& event, std::shared_ptr<HookReply> reply) {
    const Date now = environment_.clock->now();
    lastEventAt_ = now;
    emit lastEventAtChanged();

    // Journal lines written while this call is handled carry its agent, also
    // for a session that is not stored yet.
    struct AgentOfCall {
        std::optional<std::string>& agent;
        ~AgentOfCall() { agent.reset(); }
    } agentOfCall{handledAgent_};
    handledAgent_ = event.agent;

    const std::string id = event.sessionID();
    AgentSession session = [&] {
        const auto found = sessions_.find(id);
        return found != sessions_.end() ? found->second : AgentSession(id, now);
    }();
    session.lastActivity = now;

    if (auto cwd = event.cwd()) session.cwd = std::move(cwd);
    if (event.tty) session.tty = event.tty;
    if (event.agentPID) session.pid = event.agentPID;
    if (event.termProgram) session.termProgram = event.termProgram;
    if (event.termBundleID) session.termBundleID = event.termBundleID;
    if (auto mode = event.permissionMode()) session.permissionMode = std::move(mode);
    session.agentKey = event.agent;
    session.agent = event.agent == "codex" ? "Codex" : "Claude Code";
    if (auto title = event.sessionTitle(); title && !title->empty()) session.title = std::move(title);

    const std::string& name = event.name;

    if (name == "SessionStart") {
        session.state = AgentState::idle;
        session.workingSince.reset();
        storeSession(session);
        answerEmpty(reply);
        return;
    }

    if (name == "SessionEnd") {
        log(entry(id, session.projectName(), JournalEntry::Kind::sessionEnd, "SessionEnd",
                  event.reason().value_or("")));
        eraseSession(id);
        dropBrake(id);
        for (const UUID& request : pendingOf(id))
            resolve(request, Choice::terminal, JournalEntry::Source::panel, false);
        answerEmpty(reply);
        return;
    }

    if (name == "UserPromptSubmit") {
        dropBrake(id);
        setWorking(session, now);
        if (auto prompt = event.prompt(); prompt && !JournalText::isSystemMessage(*prompt)) {
            session.lastPrompt = Text::prefix(*prompt, 140);
            log(entry(id, session.projectName(), JournalEntry::Kind::prompt, "Prompt", *prompt));
        }
        storeSession(session);
        answerEmpty(reply);
        return;
    }

    if (name == "PreToolUse") {
        if (const auto brake = brakes_.find(id);
            brake != brakes_.end() && brake->second.choice == UsageChoice::pause) {
            if (auto output = brake->second.hookOutput(name, event.agent, now)) {
                if (brakeDelivered_.insert(id).second) {
                    const UsageBrake& b = brake->second;
                    const std::string n = percentText(b.usedPercent);
                    const std::string p = usageProviderDisplayName(b.provider);
                    log(entry(id, session.projectName(), JournalEntry::Kind::tool, "Quillmet",
                              quillmet::tr("En pause à " + n + " % de l’usage " + p,
                                           "Paused at " + n + "% of " + p + " usage")));
                }
                session.state = AgentState::done;
                session.workingSince.reset();
                storeSession(session);
                if (reply) reply->send(*output);
                return;
            }
        }
        setWorking(session, now);
        if (auto tool = event.toolName()) {
            session.lastTool = ToolSummary::label(*tool);
            session.lastToolSummary = ToolSummary::describe(*tool, event.toolInput(), event.cwd());
        }
        storeSession(session);
        answerEmpty(reply);
        return;
    }

    if (name == "PostToolUse" || name == "PostToolUseFailure") {
        // While a request is held the session keeps waiting for permission.
        if (!hasPending(id)) setWorking(session, now);
        if (auto tool = event.toolName()) {
            log(entry(id, session.projectName(), JournalEntry::kindForTool(*tool), *tool,
                      ToolSummary::describe(*tool, event.toolInput(), event.cwd()),
                      name == "PostToolUseFailure"));
        }
        if (name == "PostToolUse") {
            const auto brake = brakes_.find(id);
            if (brake != brakes_.end() && brake->second.choice == UsageChoice::finishStep &&
                !brakeDelivered_.count(id)) {
                if (auto output = brake->second.hookOutput(name, event.agent, now)) {
                    brakeDelivered_.insert(id);
                    const UsageBrake& b = brake->second;
                    const std::string n = percentText(b.usedPercent);
                    const std::string p = usageProviderDisplayName(b.provider);
                    log(entry(id, session.projectName(), JournalEntry::Kind::tool, "Quillmet",
                              quillmet::tr("Finir l’étape : " + n + " % de l’usage " + p,
                                           "Finish the step: " + n + "% of " + p + " usage")));
                    storeSession(session);
                    if (reply) reply->send(*output);
                    return;
                }
            }
        }
        storeSession(session);
        answerEmpty(reply);
        return;
    }

    if (name == "Notification") {
        const std::string type = event.notificationType().value_or("");
        if (type == "permission_prompt") {
            session.state = AgentState::waitingPermission;
        } else if (isInputNotification(type)) {
            const bool wasWaiting = session.state == AgentState::waitingInput;
            session.state = AgentState::waitingInput;
            if (!wasWaiting && setting(notifyInputKey, true) && notifier_)
                notifier_->notifyInput(session, event.message());
        }
        storeSession(session);
        answerEmpty(reply);
        return;
    }

    if (name == "Stop") {
        dropBrake(id);
        log(entry(id, session.projectName(), JournalEntry::Kind::turnEnd, "Stop",
                  JournalText::firstNonBlankLine(event.lastAssistantMessage().value_or(""))));
        const AgentState previous = session.state;
        const std::optional<Date> workingSince = session.workingSince;
        session.state = AgentState::done;
        session.workingSince.reset();
        storeSession(session);
        if (previous == AgentState::working && setting(notifyDoneKey, true) && workingSince &&
            now - *workingSince > wallSeconds(doneNotificationAfter) && notifier_) {
            notifier_->notifyDone(session);
        }
        answerEmpty(reply);
        return;
    }

    if (name == "PermissionRequest") {
        const std::string tool = event.toolName().value_or("?");
        if (passthroughTools().count(tool)) {
            // The agent asks its own question or plan approval in the terminal.
            session.state = AgentState::waitingInput;
            storeSession(session);
            answerEmpty(reply);
            return;
        }
        session.state = AgentState::waitingPermission;
        storeSession(session);
        enqueue(event, tool, session, std::move(reply));
        return;
    }

    // An event this store does not know still counts as activity.
    storeSession(session);
    answerEmpty(reply);
}

// MARK: - Permission queue

void SessionStore::enqueue(const HookEvent& event, const std::string& tool, const AgentSession& session,
                           std::shared_ptr<HookReply> reply) {
    const Date now = environment_.clock->now();
    const double wait = waitSeconds();
    PendingRequest request{UUID::random(),      session.id, tool,
                           event.toolSummary(), now,        now + wallSeconds(wait)};
    const UUID id = request.id;
    appendPending(request);
    if (reply) replies_[id] = reply;

    rollOver();
    stats_.requests += 1;
    emit statsChanged();
    saveStats();

    if (reply) {
        std::shared_ptr<Gate> gate = gate_;
        reply->setOnCancel([gate, id, sessionID = session.id] { Gate::depart(gate, id, sessionID); });
        // The agent may have hung up before the handler above was in place: then
        // nobody would ever report it, and the request would wait for an answer
        // that can no longer be delivered.
        if (reply->isDone()) {
            dropPending(id);
            return;
        }
    }

    timeouts_[id] = environment_.clock->schedule(Clock::seconds(wait), Clock::Kind::boot, [this, id] {
        resolve(id, Choice::terminal, JournalEntry::Source::timeout, true);
    });

    if (setting(notifyPermissionKey, true) && notifier_) notifier_->notifyPermission(request, session);
}

PermissionDecision SessionStore::decision(Choice choice) {
    switch (choice) {
    case Choice::allow:
        return PermissionDecision::allow();
    case Choice::block:
        return PermissionDecision::deny(
            quillmet::tr("Bloqué par l'utilisateur depuis Quillmet.", "Blocked by the user from Quillmet."));
    case Choice::terminal:
        break;
    }
    return PermissionDecision::passToTerminal();
}

// Ends a held request: removes it, sends the answer, updates the session and, when `record` is
// true, journals and counts it. The id is taken by value because the caller's copy may live in the
// countdown or list entry that this call destroys.
void SessionStore::resolve(UUID requestID, Choice choice, JournalEntry::Source source, bool record) {
    const auto found = std::find_if(pending_.begin(), pending_.end(),
                                    [&](const PendingRequest& request) { return request.id == requestID; });
    // The first answer wins. A click, a notification button or a countdown that comes later finds
    // no request and changes nothing.
    if (found == pending_.end()) return;
    // Copied before the erasure below, which invalidates `found`; the fields are needed to the
    // end.
    const PendingRequest request = *found;
    erasePending(static_cast<size_t>(found - pending_.begin()));

    // Dropping the handle cancels the countdown (this may be the countdown itself).
    auto timeout = timeouts_.extract(requestID);
    if (notifier_) notifier_->removePermissionNotification(requestID);

    std::shared_ptr<HookReply> reply;
    if (auto held = replies_.extract(requestID)) reply = std::move(held.mapped());

    // The agent is gone and its departure has not been applied yet: nothing can
    // reach it any more, so this is not an answer but a cancellation.
    if (reply && reply->isDone()) {
        // Journalled as cancelled even when `record` is false, and counted neither as allowed nor
        // as blocked.
        endCancelled(request);
        return;
    }
    if (reply) reply->send(decision(choice).hookOutput());

    if (auto session = sessions_.find(request.sessionID); session != sessions_.end()) {
        AgentSession updated = session->second;
        // The request is already out of pending_, so this asks about the session's other requests.
        // While one remains the state stays as it is. Passing to the terminal leaves the session
        // waiting, since the question is now asked there.
        if (!hasPending(request.sessionID))
            updated.state = choice == Choice::terminal ? AgentState::waitingPermission : AgentState::working;
        storeSession(updated);
    }

    if (!record) return;

    const JournalEntry::Decision journalled = choice == Choice::allow   ? JournalEntry::Decision::allowed
                                              : choice == Choice::block ? JournalEntry::Decision::blocked
                                                                        : JournalEntry::Decision::terminal;
    // The name is looked up again because the session may be gone by now; projectName() then gives
    // "Session".
    JournalEntry decisionEntry = entry(request.sessionID, projectName(request.sessionID),
                                       JournalEntry::Kind::decision, request.tool, request.summary);
    decisionEntry.decision = journalled;
    decisionEntry.source = source;
    log(std::move(decisionEntry));

    if (choice == Choice::terminal) {
        // The request may have arrived before midnight; its answer is counted on the day it is
        // given.
        rollOver();
        stats_.passedToTerminal += 1;
        emit statsChanged();
    } else {
        // No haptic engine on this platform: the confirmation is visual only.
        const UUID feedbackID = UUID::random();
        setLastDecision(DecisionFeedback{feedbackID, choice == Choice::allow, projectName(request.sessionID),
                                         request.summary});
        later(Clock::seconds(Motion::scaled(decisionFeedbackSeconds)), Clock::Kind::monotonic,
              [this, feedbackID] {
                  // Clears only its own feedback. If a second decision replaced it meanwhile, the
                  // ids differ and the newer one stays for its full time.
                  if (lastDecision_ && lastDecision_->id == feedbackID) setLastDecision(std::nullopt);
              });
        rollOver();
        if (choice == Choice::allow)
            stats_.allowedFromBar += 1;
        else
            stats_.deniedFromBar += 1;
        emit statsChanged();
    }
    saveStats();
}

// The agent left before an answer: the request, its countdown, reply and notification all go, and
// nothing is sent. An id no longer held is ignored, so this may follow resolve() harmlessly.
void SessionStore::dropPending(UUID requestID) {
    const auto found = std::find_if(pending_.begin(), pending_.end(),
                                    [&](const PendingRequest& request) { return request.id == requestID; });
    if (found == pending_.end()) return;
    const PendingRequest request = *found;
    erasePending(static_cast<size_t>(found - pending_.begin()));
    timeouts_.erase(requestID);
    replies_.erase(requestID);
    if (notifier_) notifier_->removePermissionNotification(requestID);
    endCancelled(request);
}

// Shared by resolve() and dropPending(). The request must already be out of pending_, or
// hasPending() would see it and the session would never become idle.
void SessionStore::endCancelled(const PendingRequest& request) {
    JournalEntry cancelled = entry(request.sessionID, projectName(request.sessionID),
                                   JournalEntry::Kind::decision, request.tool, request.summary);
    cancelled.decision = JournalEntry::Decision::cancelled;
    cancelled.source = JournalEntry::Source::agent;
    log(std::move(cancelled));

    const auto session = sessions_.find(request.sessionID);
    // With other requests still held, the session keeps waiting for those.
    if (session == sessions_.end() || hasPending(request.sessionID)) return;
    AgentSession updated = session->second;
    updated.state = AgentState::idle;
    storeSession(updated);
}

// MARK: - Counts

std::string SessionStore::today() const {
    return DailyStats::dayText(environment_.clock->now());
}

DailyStats SessionStore::loadStats() const {
    const std::string day = today();
    const QVariant stored = environment_.defaults->value(dailyStatsKey);
    // Any other stored type is treated as no counts at all.
    if (stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray) {
        // With exceptions turned off, broken text gives a discarded value, which is not an object,
        // so fromJSON() returns nothing and the day starts at zero.
        const auto parsed = nlohmann::json::parse(stored.toByteArray().toStdString(), nullptr, false);
        // Counts saved on an earlier day are not carried over.
        if (auto stats = DailyStats::fromJSON(parsed); stats && stats->day == day) return *stats;
    }
    return DailyStats::empty(day);
}

void SessionStore::saveStats() {
    try {
        const std::string text = stats_.toJSON().dump();
        // Written by the defaults' own thread a moment later, with the other
        // counts of the same moment: a thousand requests write the file once.
        environment_.defaults->setValue(dailyStatsKey, QString::fromStdString(text));
    } catch (const nlohmann::json::exception&) {
        // Not encodable: the stored counts stay as they were.
    }
}

// Starts zero counts when the local day has changed, but does not save them; the callers do so
// once they have made their own changes.
void SessionStore::rollOver() {
    const std::string day = today();
    if (stats_.day != day) setStats(DailyStats::empty(day));
}

// MARK: - Usage brakes

void SessionStore::applyUsageChoice(UsageChoice choice, const UsageAlert& alert) {
    if (choice == UsageChoice::keepGoing) return;
    // Taken once, so the number shown in the feedback is the number of sessions braked below. It
    // can be zero, and the feedback is shown all the same.
    const std::vector<AgentSession> braked = workingSessions(alert.provider);

    setLastChoice(ChoiceFeedback{UUID::random(), choice, static_cast<int>(braked.size())});
    // Compares the choice, not the feedback: a later feedback of the same choice
    // is cleared with the first.
    later(Clock::seconds(Motion::scaled(choiceFeedbackSeconds)), Clock::Kind::monotonic, [this, choice] {
        if (lastChoice_ && lastChoice_->choice == choice) setLastChoice(std::nullopt);
    });

    // A remaining share of 12.4 gives 87.6, stored as 88. Infinity or NaN counts as 100, and the
    // clamp keeps the rounded value within an int.
    const double used =
        std::isfinite(alert.toRemaining) ? std::clamp(100.0 - alert.toRemaining, -1e9, 1e9) : 100.0;
    const UsageBrake brake{choice, alert.provider, alert.windowTitle, static_cast<int>(std::lround(used)),
                           alert.resetsAt};
    for (const AgentSession& session : braked) {
        // Replaces any earlier brake of the session. Clearing the delivery mark makes the new one
        // act and be journalled even if the old one had been delivered.
        brakes_[session.id] = brake;
        brakeDelivered_.erase(session.id);
    }
    if (!braked.empty()) emit brakesChanged();
}

// MARK: - Sessions

namespace {

// By state, then the most recent activity first.
bool shownBefore(const AgentSession& a, const AgentSession& b) {
    const int rankA = agentStateRank(a.state);
    const int rankB = agentStateRank(b.state);
    if (rankA != rankB) return rankA < rankB;
    return a.lastActivity > b.lastActivity;
}

} // namespace

std::vector<AgentSession> SessionStore::orderedSessions() const {
    std::vector<AgentSession> list;
    list.reserve(sessions_.size());
    for (const auto& [id, session] : sessions_)
        list.push_back(session);
    std::stable_sort(list.begin(), list.end(), shownBefore);
    return list;
}

std::vector<AgentState> SessionStore::leadingStates(size_t count) const {
    std::vector<const AgentSession*> all;
    all.reserve(sessions_.size());
    for (const auto& [id, session] : sessions_)
        all.push_back(&session);
    count = std::min(count, all.size());
    // The same order as orderedSessions(), whose ties keep the table's order (by id).
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count), all.end(),
                      [](const AgentSession* a, const AgentSession* b) {
                          if (shownBefore(*a, *b)) return true;
                          return !shownBefore(*b, *a) && a->id < b->id;
                      });
    std::vector<AgentState> states;
    for (size_t i = 0; i < count; ++i)
        states.push_back(all[i]->state);
    return states;
}

// Takes the larger number, not the sum, because a held request normally makes its session a
// waiting one too. Two requests of one session give max(2, 1) = 2.
int SessionStore::waitingCount() const {
    // The waiting sessions are counted as they are stored, not on every call.
    return std::max(static_cast<int>(pending_.size()), waitingSessions_);
}

std::vector<AgentSession> SessionStore::workingSessions(UsageProvider provider) const {
    const auto key = UsageBrake::agentKey(provider);
    std::vector<AgentSession> list;
    // A provider without an agent key matches no session.
    if (!key) return list;
    for (const auto& [id, session] : sessions_) {
        if (session.agentKey == *key && session.state == AgentState::working) list.push_back(session);
    }
    return list;
}

std::optional<AgentSession> SessionStore::session(const PendingRequest& request) const {
    const auto found = sessions_.find(request.sessionID);
    if (found == sessions_.end()) return std::nullopt;
    return found->second;
}

// Hands the session's held requests to the terminal first, so its agent is not left without an
// answer. The id is a copy, so it stays valid when the table entry that may have supplied it is
// erased.
void SessionStore::remove(std::string sessionID) {
    for (const UUID& request : pendingOf(sessionID))
        resolve(request, Choice::terminal, JournalEntry::Source::panel, false);
    // The brake stays: the same id coming back is braked as before.
    eraseSession(sessionID);
}

void SessionStore::clearFinished() {
    bool removed = false;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second.state == AgentState::idle || it->second.state == AgentState::done) {
            // Copied because erasing the entry destroys the key, and the signal needs it
            // afterwards. waitingSessions_ needs no change, as idle and done sessions are not
            // counted there.
            const std::string id = it->first;
            it = sessions_.erase(it);
            emit sessionErased(id);
            removed = true;
        } else {
            ++it;
        }
    }
    if (!removed) return;
    emit sessionsChanged();
    updateWaitingCount();
}

void SessionStore::prune() {
    const Date now = environment_.clock->now();
    // The ids are collected first, because remove() changes sessions_ and would invalidate the
    // loop's iterator.
    std::vector<std::string> gone;
    for (const auto& [id, session] : sessions_) {
        if (session.pid) {
            // To kill(), zero and negative numbers do not name a single process, so they are not
            // tested. A session with a pid is not removed for silence, however long it lasts; the
            // time limit applies only to those without one.
            if (*session.pid >= 2 && environment_.processHasEnded(*session.pid)) gone.push_back(id);
        } else if (now - session.lastActivity > wallSeconds(silentSessionLimit)) {
            gone.push_back(id);
        }
    }
    for (const std::string& id : gone)
        remove(id);

    // Resets the counts even when no request arrives after midnight.
    if (stats_.day != today()) {
        rollOver();
        saveStats();
    }

    // Hundreds of requests that came and went leave their memory with the
    // allocator, which keeps it: it goes back to the system once they are gone.
    if (heldPeak_ >= heapReturnAfter && pending_.size() * 2 < heldPeak_) {
        ::malloc_trim(0);
        // The next peak starts from what is held now. Once the threshold is met, a peak of 400 is
        // acted on at 199 held requests, not at 200.
        heldPeak_ = pending_.size();
    }
}

bool SessionStore::hasPending(const std::string& sessionID) const {
    return std::any_of(pending_.begin(), pending_.end(),
                       [&](const PendingRequest& request) { return request.sessionID == sessionID; });
}

// Returns the ids by value, so callers can resolve each one while pending_ shrinks.
std::vector<UUID> SessionStore::pendingOf(const std::string& sessionID) const {
    std::vector<UUID> ids;
    for (const PendingRequest& request : pending_) {
        if (request.sessionID == sessionID) ids.push_back(request.id);
    }
    return ids;
}

// MARK: - Demo data

void SessionStore::injectDemo(const std::vector<AgentSession>& sessions, const PendingList& pending,
                              const DailyStats& stats) {
    SessionTable table;
    for (const AgentSession& session : sessions)
        table[session.id] = session;
    sessions_ = std::move(table);
    // Counted afresh, because the table was replaced without storeSession(), which otherwise keeps
    // this number current.
    waitingSessions_ = static_cast<int>(std::count_if(
        sessions_.begin(), sessions_.end(), [](const auto& entry) { return isWaiting(entry.second); }));
    emit sessionsReset();
    emit sessionsChanged();
    setPending(pending);
    setStats(stats);
    lastEventAt_ = environment_.clock->now() - std::chrono::seconds(3);
    emit lastEventAtChanged();
}

void SessionStore::injectDemoJournal(const JournalList& entries, const OptionalDecision& decision) {
    // Empties the journal file this store was opened with, so earlier entries there do not survive
    // the call.
    journalFile_->clear();
    for (const JournalEntry& entry : entries)
        journalFile_->append(entry);
    setJournal(journalFile_->entries());
    setLastDecision(decision);
}

// MARK: - Helpers

JournalEntry SessionStore::entry(const std::string& sessionID, const std::string& project,
                                 JournalEntry::Kind kind, std::string tool, std::string summary,
                                 bool failed) const {
    return JournalEntry(UUID::random(), environment_.clock->now(), sessionID, project, kind, std::move(tool),
                        std::move(summary), failed);
}

void SessionStore::log(JournalEntry entry) {
    if (JournalText::isHarnessNoise(entry.tool)) return;
    // The agent comes from the entry itself, else from the call being handled, else from the
    // stored session. If none of them knows it, the field stays empty.
    if (!entry.agent && handledAgent_) {
        entry.agent = handledAgent_;
    } else if (!entry.agent) {
        if (const auto session = sessions_.find(entry.sessionID); session != sessions_.end())
            entry.agent = session->second.agentKey;
    }
    // Taken before the append: if journal_ has the same size, it is treated as a copy of the
    // file's entries and only the new last one is added. Otherwise the whole list is copied.
    const size_t before = journalFile_->entries().size();
    journalFile_->append(entry);
    const auto& file = journalFile_->entries();
    if (journal_.size() == before && !file.empty()) {
        // The copy follows the file's tail entry by entry: with a thousand
        // requests ending at once, each end does not copy the whole tail.
        journal_.push_back(file.back());
        // Once the file's list is full its size stays at, say, 500 while the copy grows to 501;
        // the difference, one entry, is cut from the front.
        if (journal_.size() > file.size())
            journal_.erase(journal_.begin(),
                           journal_.begin() + static_cast<std::ptrdiff_t>(journal_.size() - file.size()));
        emit journalChanged();
    } else {
        setJournal(file);
    }
}

bool SessionStore::setting(const char* name, bool fallback) const {
    return environment_.defaults->boolValue(name, fallback);
}

std::string SessionStore::projectName(const std::string& sessionID) const {
    const auto found = sessions_.find(sessionID);
    return found != sessions_.end() ? found->second.projectName() : "Session";
}

double SessionStore::waitSeconds() const {
    const std::optional<double> stored = environment_.defaults->numberValue(waitSecondsKey);
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!stored || !(*stored > 0)) return defaultWaitSeconds;
    // The cap is 31,622,400 seconds, 366 days, so adding the wait to the current time stays within
    // range.
    return std::min(*stored, longestWaitSeconds);
}

} // namespace quillmet
