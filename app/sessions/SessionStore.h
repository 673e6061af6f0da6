#pragma once

#include "AgentSession.h"
#include "DailyStats.h"
#include "HookEvent.h"
#include "HookServer.h"
#include "Journal.h"
#include "PendingRequest.h"
#include "UUID.h"
#include "Usage.h"
#include "UsageAlerts.h"
#include "UsageBrake.h"
#include "platform/Clock.h"
#include "platform/NotifierBase.h"
#include "platform/UserDefaults.h"

#include <QMetaType>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillmet {

// The application's one model of what the agents are doing: the agent sessions,
// the held permission requests with their countdowns, today's counts, the usage
// brakes and the activity journal. Every hook event ends up in handle(); every
// view reads the properties below. Main thread only, except hookHandler().
class SessionStore : public QObject {
    Q_OBJECT

public:
    using Date = std::chrono::system_clock::time_point;
    // Ordered by session id.
    using SessionTable = std::map<std::string, AgentSession>;
    using PendingList = std::vector<PendingRequest>;
    using JournalList = std::vector<JournalEntry>;
    using BrakeTable = std::map<std::string, UsageBrake>;
    using OptionalDate = std::optional<Date>;
    using OptionalText = std::optional<std::string>;

    // The user's answer to a held request.
    enum class Choice { allow, block, terminal };

    // The short confirmation of an allow or a block.
    struct DecisionFeedback {
        UUID id;
        bool allowed = false;
        std::string project;
        std::string summary;
        bool operator==(const DecisionFeedback&) const = default;
    };
    using OptionalDecision = std::optional<DecisionFeedback>;

    // The short confirmation of a brake chosen on a usage alert.
    struct ChoiceFeedback {
        UUID id;
        UsageChoice choice = UsageChoice::keepGoing;
        int sessions = 0; // how many working sessions were braked
        bool operator==(const ChoiceFeedback&) const = default;
    };
    using OptionalChoice = std::optional<ChoiceFeedback>;

    // What the store reads and writes outside itself.
    struct Environment {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<UserDefaults> defaults;
        std::filesystem::path journalPath;
        // True when no process has this id any more (signal 0 fails with ESRCH).
        std::function<bool(int32_t pid)> processHasEnded;

        // The process's own: the system clock; in snapshot mode memory-only
        // defaults and a demo journal in a private folder, otherwise the user's
        // defaults and ~/.quillmet/journal.jsonl.
        static Environment standard();
        static Environment standard(const std::vector<std::string>& arguments);
        // Signal 0 to the process.
        static bool processHasEndedBySignal(int32_t pid);
        // The demo journal, in a fresh private folder "quillmet-demo-…" of its
        // own: in $XDG_RUNTIME_DIR when it is the user's own private folder,
        // else under the temporary folder.
        static std::filesystem::path demoJournalPath();
    };

    static constexpr size_t journalMemory = 1000;
    static constexpr double defaultWaitSeconds = 60;
    static constexpr double pruneInterval = 5;             // seconds
    static constexpr double silentSessionLimit = 10800;    // seconds without a pid
    static constexpr double doneNotificationAfter = 20;    // seconds of work
    static constexpr double decisionFeedbackSeconds = 1.6; // divided by Motion::speed
    static constexpr double choiceFeedbackSeconds = 1.8;   // divided by Motion::speed
    // Held requests that, once half of them have ended, make the sweep give
    // the freed memory back to the system.
    static constexpr size_t heapReturnAfter = 100;

    // With the process's own environment.
    explicit SessionStore(QObject* parent = nullptr);
    explicit SessionStore(Environment environment, QObject* parent = nullptr);
    ~SessionStore() override;
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    Q_PROPERTY(quillmet::SessionStore::SessionTable sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(quillmet::SessionStore::PendingList pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(quillmet::SessionStore::OptionalDate lastEventAt READ lastEventAt NOTIFY lastEventAtChanged)
    Q_PROPERTY(quillmet::SessionStore::OptionalText serverError READ serverError WRITE setServerError NOTIFY
                   serverErrorChanged)
    Q_PROPERTY(
        quillmet::SessionStore::OptionalText settingsNotice READ settingsNotice NOTIFY settingsNoticeChanged)
    Q_PROPERTY(bool hooksInstalled READ hooksInstalled WRITE setHooksInstalled NOTIFY hooksInstalledChanged)
    Q_PROPERTY(bool codexHooksInstalled READ codexHooksInstalled WRITE setCodexHooksInstalled NOTIFY
                   codexHooksInstalledChanged)
    Q_PROPERTY(quillmet::DailyStats stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(
        quillmet::SessionStore::OptionalDecision lastDecision READ lastDecision NOTIFY lastDecisionChanged)
    Q_PROPERTY(quillmet::SessionStore::OptionalChoice lastChoice READ lastChoice NOTIFY lastChoiceChanged)
    Q_PROPERTY(
        quillmet::SessionStore::JournalList journal READ journal WRITE setJournal NOTIFY journalChanged)
    Q_PROPERTY(quillmet::SessionStore::BrakeTable brakes READ brakes NOTIFY brakesChanged)
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY waitingCountChanged)

    const SessionTable& sessions() const { return sessions_; }
    // Oldest first.
    const PendingList& pending() const { return pending_; }
    const OptionalDate& lastEventAt() const { return lastEventAt_; }
    const OptionalText& serverError() const { return serverError_; }
    void setServerError(const OptionalText& text);
    // What the user should know about the settings file: it could not be read
    // and was set aside, or a change could not be saved.
    OptionalText settingsNotice() const { return environment_.defaults->notice(); }
    bool hooksInstalled() const { return hooksInstalled_; }
    void setHooksInstalled(bool installed);
    bool codexHooksInstalled() const { return codexHooksInstalled_; }
    void setCodexHooksInstalled(bool installed);
    const DailyStats& stats() const { return stats_; }
    const OptionalDecision& lastDecision() const { return lastDecision_; }
    const OptionalChoice& lastChoice() const { return lastChoice_; }
    // A copy of the journal file's in-memory tail; the journal tab sets it empty
    // after clearing the file.
    const JournalList& journal() const { return journal_; }
    void setJournal(JournalList entries);
    JournalFile& journalFile() { return *journalFile_; }
    const BrakeTable& brakes() const { return brakes_; }
    // Sessions whose current brake has been sent to the agent.
    const std::set<std::string>& brakeDelivered() const { return brakeDelivered_; }

    // No notifier means no notifications.
    const std::shared_ptr<NotifierBase>& notifier() const { return notifier_; }
    void setNotifier(std::shared_ptr<NotifierBase> notifier) { notifier_ = std::move(notifier); }

    const Environment& environment() const { return environment_; }

    // Tools whose permission request is left at once to the agent's own prompt.
    static const std::set<std::string>& passthroughTools();

    // Applies one accepted hook call and answers it, or holds a permission
    // request until the user, its countdown or the agent's going away ends it.
    void handle(const HookEvent& event, std::shared_ptr<HookReply> reply);

    // The hook server's handler: callable from any thread; each event reaches
    // handle() on this store's thread, in the order of the calls. Once the store
    // is gone, events are dropped unanswered (the relay then prints nothing).
    HookServer::Handler hookHandler();

    // A permission request the server could not hold (no descriptor left) and
    // left at once to the agent's terminal: the journal says so.
    void noteRefused(const HookEvent& event);

    // By state (waitingPermission, waitingInput, working, done, idle), then the
    // most recent activity first.
    std::vector<AgentSession> orderedSessions() const;
    // The states of the first `count` of them, without copying the sessions.
    std::vector<AgentState> leadingStates(size_t count) const;
    // The larger of the held requests and the sessions waiting for permission or input.
    int waitingCount() const;
    // The working sessions that a brake for `provider` would reach.
    std::vector<AgentSession> workingSessions(UsageProvider provider) const;
    std::optional<AgentSession> session(const PendingRequest& request) const;

    // Forgets a session; its held requests are left to the terminal unrecorded.
    void remove(std::string sessionID);
    // Forgets every idle or finished session.
    void clearFinished();

    // Answers a held request; nothing when it is no longer held.
    void resolve(UUID requestID, Choice choice, JournalEntry::Source source, bool record);

    // The island's answer to a usage alert: brakes the provider's working sessions.
    void applyUsageChoice(UsageChoice choice, const UsageAlert& alert);

    // Demo data for snapshot mode: nothing is stored, answered or notified.
    void injectDemo(const std::vector<AgentSession>& sessions, const PendingList& pending,
                    const DailyStats& stats);
    void injectDemoJournal(const JournalList& entries, const OptionalDecision& decision);

    // The hook answer of a choice: allow, deny with the user's message, or the terminal.
    static PermissionDecision decision(Choice choice);

signals:
    void sessionsChanged();
    void pendingChanged();
    void lastEventAtChanged();
    void serverErrorChanged();
    void settingsNoticeChanged();
    void hooksInstalledChanged();
    void codexHooksInstalledChanged();
    void statsChanged();
    void lastDecisionChanged();
    void lastChoiceChanged();
    void journalChanged();
    void brakesChanged();
    void waitingCountChanged();
    // The same changes one row at a time, before the signals above, for the
    // lists that follow the store without reading it whole on every event.
    // A session was stored (added or changed) or erased; the table was replaced.
    void sessionStored(const std::string& sessionID);
    void sessionErased(const std::string& sessionID);
    void sessionsReset();
    // A request was appended to `pending`, the one at `row` left it, or the
    // list was replaced.
    void pendingAppended();
    void pendingErased(int row);
    void pendingReset();

private:
    struct Gate;

    void enqueue(const HookEvent& event, const std::string& tool, const AgentSession& session,
                 std::shared_ptr<HookReply> reply);
    void dropPending(UUID requestID);
    // The end of a request whose agent went away: journalled as cancelled.
    void endCancelled(const PendingRequest& request);
    DailyStats loadStats() const;
    void saveStats();
    void rollOver();
    void armPrune();
    void prune();
    // The agent of the hook call being handled, if one is.
    std::optional<std::string> handledAgent_;
    void log(JournalEntry entry);
    bool setting(const char* name, bool fallback) const;
    std::string projectName(const std::string& sessionID) const;
    std::string today() const;
    double waitSeconds() const;
    bool hasPending(const std::string& sessionID) const;
    std::vector<UUID> pendingOf(const std::string& sessionID) const;
    JournalEntry entry(const std::string& sessionID, const std::string& project, JournalEntry::Kind kind,
                       std::string tool, std::string summary, bool failed = false) const;

    void storeSession(const AgentSession& session);
    void eraseSession(const std::string& sessionID);
    void setPending(PendingList pending);
    void appendPending(const PendingRequest& request);
    void erasePending(size_t row);
    void setStats(DailyStats stats);
    void setLastDecision(OptionalDecision feedback);
    void setLastChoice(OptionalChoice feedback);
    void dropBrake(const std::string& sessionID);
    void updateWaitingCount();
    // Delayed work owned by the store; it goes when it has run or with the store.
    void later(Clock::Duration delay, Clock::Kind kind, std::function<void()> work);
    void answerEmpty(const std::shared_ptr<HookReply>& reply);

    Environment environment_; // first: the clock outlives every task below
    std::shared_ptr<Gate> gate_;

    SessionTable sessions_;
    PendingList pending_;
    OptionalDate lastEventAt_;
    OptionalText serverError_;
    bool hooksInstalled_ = false;
    bool codexHooksInstalled_ = false;
    DailyStats stats_;
    OptionalDecision lastDecision_;
    OptionalChoice lastChoice_;
    std::unique_ptr<JournalFile> journalFile_;
    JournalList journal_;
    BrakeTable brakes_;
    std::set<std::string> brakeDelivered_;
    std::unordered_map<UUID, std::shared_ptr<HookReply>> replies_;
    std::unordered_map<UUID, std::unique_ptr<ScheduledWork>> timeouts_;
    std::unique_ptr<ScheduledWork> pruneTimer_;
    std::shared_ptr<NotifierBase> notifier_;
    std::map<uint64_t, std::unique_ptr<ScheduledWork>> tasks_;
    uint64_t taskSequence_ = 0;
    int waitingCount_ = 0;
    // Sessions in a waiting state, kept as they are stored and erased.
    int waitingSessions_ = 0;
    // The most requests held at once since memory was last given back.
    size_t heldPeak_ = 0;
};

} // namespace quillmet

Q_DECLARE_METATYPE(quillmet::SessionStore::SessionTable)
Q_DECLARE_METATYPE(quillmet::SessionStore::PendingList)
Q_DECLARE_METATYPE(quillmet::SessionStore::OptionalDate)
Q_DECLARE_METATYPE(quillmet::SessionStore::OptionalText)
Q_DECLARE_METATYPE(quillmet::DailyStats)
Q_DECLARE_METATYPE(quillmet::SessionStore::OptionalDecision)
Q_DECLARE_METATYPE(quillmet::SessionStore::OptionalChoice)
Q_DECLARE_METATYPE(quillmet::SessionStore::JournalList)
Q_DECLARE_METATYPE(quillmet::SessionStore::BrakeTable)
