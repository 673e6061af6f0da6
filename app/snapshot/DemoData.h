#pragma once

#include "AgentSession.h"
#include "DailyStats.h"
#include "Journal.h"
#include "PendingRequest.h"
#include "SessionStore.h"
#include "Usage.h"
#include "UsageAlerts.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillmet {

// The built-in demo data of snapshot mode: three agent sessions, an optional
// pending request, today's counts, 22 journal entries with an optional allow
// confirmation, three usage snapshots and three usage alerts. Every date is an
// offset from one `now`; every id is fresh. Texts follow the process language.
class DemoData {
public:
    DemoData() = delete;
    using Date = std::chrono::system_clock::time_point;

    // demo-a, demo-b, demo-c under `home`; demo-a waits for permission when
    // `withPending`, else it works.
    static std::vector<AgentSession> sessions(Date now, const std::string& home, bool withPending);
    // demo-a's "git push origin main", 42 s to go.
    static PendingRequest pendingRequest(Date now);
    // Day "demo": 47 requests, 38 allowed, 3 blocked, 6 left to the terminal.
    static DailyStats stats();
    static std::vector<JournalEntry> journal(Date now);
    // The allow confirmation, present when some argument is "confirm".
    static SessionStore::OptionalDecision confirmation(const std::vector<std::string>& arguments);
    // Claude, Codex and Cursor, each fetched 40 s before `now`.
    static std::vector<UsageSnapshot> usageSnapshots(Date now);
    // The low, critical and regenerated demo alerts.
    static UsageAlert alert(UsageAlert::Kind kind, Date now);
    // "low", "critical" or "regen"; nothing for another name.
    static std::optional<UsageAlert::Kind> alertKind(std::string_view name);

    // The current user's home folder.
    static std::string home();

    // Puts the sessions, the request (when `withPending`) and the counts into
    // the store in one call.
    static void seedDemo(SessionStore& store, bool withPending);
    // Puts the journal and the confirmation (from `arguments`) into the store.
    static void seedDemoJournal(SessionStore& store, const std::vector<std::string>& arguments);
    // The same with the process arguments.
    static void seedDemoJournal(SessionStore& store);
};

} // namespace quillmet
