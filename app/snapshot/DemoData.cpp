/*
 * Builds the fixed cast of the demo (sessions, a pending request, journal, usage figures and
 * alerts) and injects it into a SessionStore. Every date is an offset from a single "now" handed
 * down by the caller, so a scene looks the same whenever it is run. The pieces are joined by the
 * ids "demo-a", "demo-b" and "demo-c", which must stay equal across the sessions, the pending
 * request and the journal rows. The two seeding functions take "now" from the store's clock when
 * it has one, else from the system clock.
 */
#include "DemoData.h"

#include "L10n.h"
#include "Snapshot.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace quillmet {
namespace {

using Seconds = std::chrono::duration<double>;

// Offsets are signed seconds, negative for the past. The cast is needed because a duration held in
// a double does not convert implicitly to the clock's integer ticks.
DemoData::Date at(DemoData::Date now, double offset) {
    return now + std::chrono::duration_cast<DemoData::Date::duration>(Seconds(offset));
}

// The texts left open for the notes app and the application's own project.
constexpr const char* notesSource = "Sources/App/NotesStore.swift";
constexpr const char* notesBuild = "swift build -c release";
constexpr const char* projectTests = "ctest --test-dir build --output-on-failure";

} // namespace

std::vector<AgentSession> DemoData::sessions(Date now, const std::string& home, bool withPending) {
    AgentSession a("demo-a", now);
    a.cwd = home + "/Desktop/QuillMet";
    // This must agree with the pending list: seedDemo() passes the same flag to both, so the
    // session waits exactly when there is a request to answer.
    a.state = withPending ? AgentState::waitingPermission : AgentState::working;
    a.lastActivity = at(now, -4);
    a.workingSince = at(now, -95);
    a.lastTool = "Bash";
    a.lastToolSummary = "git push origin main";
    a.termProgram = "Apple_Terminal";

    AgentSession b("demo-b", now);
    b.cwd = home + "/Desktop/landing-site";
    b.state = AgentState::working;
    // 372 seconds back, so this session has been working for 6 minutes 12 seconds, against 1
    // minute 35 for the first one.
    b.workingSince = at(now, -372);
    b.lastTool = "Edit";
    b.lastToolSummary = "src/pages/pricing.astro";
    b.termProgram = "iTerm.app";

    AgentSession c("demo-c", now);
    c.cwd = home + "/Desktop/notes-app";
    c.state = AgentState::done;
    c.lastActivity = at(now, -540);
    c.termProgram = "ghostty";

    // The loop works through pointers so that the locals themselves are filled in before they are
    // copied into the returned vector.
    for (AgentSession* session : {&a, &b, &c}) {
        session->agent = "Claude Code";
        session->agentKey = "claude";
    }
    return {a, b, c};
}

// Tool and summary repeat the lastTool and lastToolSummary of session "demo-a", so the request and
// the session tell the same story. The second date lies 42 seconds after the first.
PendingRequest DemoData::pendingRequest(Date now) {
    return PendingRequest{UUID::random(), "demo-a", "Bash", "git push origin main", now, at(now, 42)};
}

DailyStats DemoData::stats() {
    return DailyStats{"demo", 47, 38, 3, 6};
}

std::vector<JournalEntry> DemoData::journal(Date now) {
    using Kind = JournalEntry::Kind;
    using Decision = JournalEntry::Decision;
    using Source = JournalEntry::Source;
    // The last three members have defaults, so an ordinary row stops after its summary. A row with
    // a decision has to spell out failed as false to reach the members behind it.
    struct Row {
        double offset;
        const char* session;
        const char* project;
        Kind kind;
        const char* tool;
        std::string summary;
        bool failed = false;
        std::optional<Decision> decision = std::nullopt;
        std::optional<Source> source = std::nullopt;
    };
    // Rows run from oldest to newest, from 95 minutes ago (-5700) to 4 seconds ago, and nothing
    // below sorts them, so a new row belongs at its place in time. The table is not static: tr()
    // is evaluated again on each call.
    const Row rows[] = {
        {-5700, "demo-c", "notes-app", Kind::prompt, "Prompt",
         tr("Corrige le crash au lancement sur macOS 14", "Fix the launch crash on macOS 14")},
        {-5640, "demo-c", "notes-app", Kind::read, "Read", notesSource},
        {-5520, "demo-c", "notes-app", Kind::edit, "Edit", notesSource},
        {-5460, "demo-c", "notes-app", Kind::command, "Bash", notesBuild},
        {-5400, "demo-c", "notes-app", Kind::turnEnd, "Stop",
         tr("Le crash venait d'un accès au store avant son initialisation ; c'est corrigé.",
            "The crash came from reading the store before it was set up. Fixed.")},
        {-5340, "demo-c", "notes-app", Kind::sessionEnd, "SessionEnd", "prompt_input_exit"},
        {-2520, "demo-b", "landing-site", Kind::prompt, "Prompt",
         tr("Ajoute la page tarifs avec les trois offres", "Add the pricing page with the three plans")},
        {-2460, "demo-b", "landing-site", Kind::write, "Write", "src/pages/pricing.astro"},
        {-2340, "demo-b", "landing-site", Kind::command, "Bash", "npm run build", true},
        {-2220, "demo-b", "landing-site", Kind::edit, "Edit", "src/components/PricingCard.astro"},
        {-2160, "demo-b", "landing-site", Kind::turnEnd, "Stop",
         tr("La page /tarifs est en place avec Gratuit, Pro et Équipe.",
            "The /pricing page is live with Free, Pro and Team.")},
        {-1200, "demo-b", "landing-site", Kind::prompt, "Prompt",
         "<bash-input>npm run dev</bash-input><bash-stdout>ready on :4321</bash-stdout>"},
        {-1140, "demo-b", "landing-site", Kind::turnEnd, "Stop",
         tr("Le serveur tourne sur le port 4321.", "The dev server is running on port 4321.")},
        {-180, "demo-b", "landing-site", Kind::prompt, "Prompt",
         tr("ok ça marche, je voudrais que tu ajoutes un toggle mensuel / annuel sur la page tarifs. merci !",
            "Add a monthly / yearly toggle to the pricing page")},
        {-120, "demo-b", "landing-site", Kind::read, "Read", "src/components/PricingCard.astro"},
        {-70, "demo-a", "QuillMet", Kind::prompt, "Prompt",
         tr("Lance les tests et pousse la branche", "Run the tests and push the branch")},
        {-60, "demo-a", "QuillMet", Kind::command, "Bash", projectTests},
        {-55, "demo-a", "QuillMet", Kind::mcp, "mcp__ccd_turn__update_plan", "plan"},
        {-40, "demo-a", "QuillMet", Kind::decision, "Bash", "git push origin main --force", false,
         Decision::blocked, Source::island},
        {-30, "demo-a", "QuillMet", Kind::decision, "Bash", "git push origin feature/journal", false,
         Decision::allowed, Source::island},
        {-20, "demo-a", "QuillMet", Kind::command, "Bash", "git push origin feature/journal"},
        {-4, "demo-a", "QuillMet", Kind::turnEnd, "Stop",
         tr("Les 30 tests passent et la branche feature/journal est poussée.",
            "All 30 tests pass and feature/journal is pushed.")},
    };
    std::vector<JournalEntry> entries;
    entries.reserve(std::size(rows));
    for (const Row& row : rows) {
        // Ids are drawn afresh for each entry, so two calls with the same "now" give equal texts
        // and dates but different ids.
        entries.emplace_back(UUID::random(), at(now, row.offset), row.session, row.project, row.kind,
                             row.tool, row.summary, row.failed, row.decision, row.source);
    }
    return entries;
}

// Without the "confirm" flag there is no feedback, and seedDemoJournal() passes that absence on to
// the store.
SessionStore::OptionalDecision DemoData::confirmation(const std::vector<std::string>& arguments) {
    if (!Snapshot::flag("confirm", arguments)) return std::nullopt;
    return SessionStore::DecisionFeedback{UUID::random(), true, "QuillMet", "git push origin main"};
}

std::vector<UsageSnapshot> DemoData::usageSnapshots(Date now) {
    // One fetch time is shared by all three snapshots, 40 seconds before "now".
    const Date fetched = at(now, -40);
    const std::string session = "Session \u00b7 5 h";
    const std::string week = tr("Semaine", "Week");
    // Both times are in seconds: resetsIn counts from "now", duration is the window's full length.
    // For the first window, 10380 puts the reset 2 hours 53 minutes ahead in a window of 18000, or
    // 5 hours. The weekly ones use 604800, which is 7 days.
    auto window = [&](std::string id, std::string title, double used, double resetsIn, double duration) {
        return UsageWindow{std::move(id), std::move(title), used, at(now, resetsIn), duration};
    };
    return {
        UsageSnapshot{
            UsageProvider::claude,
            "Team",
            {window("session", session, 38, 10380, 18000), window("weekly", week, 71, 363600, 604800)},
            fetched},
        UsageSnapshot{
            UsageProvider::codex,
            "Plus",
            {window("session", session, 89, 2820, 18000), window("weekly", week, 27, 446400, 604800)},
            fetched},
        UsageSnapshot{
            UsageProvider::cursor,
            "Pro",
            {window("plan", tr("Forfait du mois", "Monthly plan"), 58, 1231200, 2592000),
             window("grok-bot", tr("Grok Bot \u00b7 semaine", "Grok Bot \u00b7 week"), 22, 266400, 604800)},
            fetched},
    };
}

UsageAlert DemoData::alert(UsageAlert::Kind kind, Date now) {
    switch (kind) {
    case UsageAlert::Kind::low:
        return UsageAlert{UUID::random(), kind, UsageProvider::claude, "Session \u00b7 5 h", 53, 47,
                          at(now, 8040)};
    case UsageAlert::Kind::critical:
        return UsageAlert{UUID::random(), kind, UsageProvider::claude, tr("Semaine", "Week"), 24, 18,
                          at(now, 190800)};
    // This case leaves the switch for the return below it, so the function also has a result for a
    // value outside the enumerators.
    case UsageAlert::Kind::regenerated:
        break;
    }
    // The reset lies 18000 seconds ahead, the full 5 hours named in the title, as for a window
    // that has only just begun.
    return UsageAlert{
        UUID::random(), UsageAlert::Kind::regenerated, UsageProvider::codex, "Session \u00b7 5 h", 6, 100,
        at(now, 18000)};
}

// The match is exact and case-sensitive. The short name "regen" stands for regenerated; the full
// word is not accepted.
std::optional<UsageAlert::Kind> DemoData::alertKind(std::string_view name) {
    if (name == "low") return UsageAlert::Kind::low;
    if (name == "critical") return UsageAlert::Kind::critical;
    if (name == "regen") return UsageAlert::Kind::regenerated;
    return std::nullopt;
}

std::string DemoData::home() {
    // An empty HOME counts as unset and leads to the user database.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    // The directory is copied into the returned string, which matters because getpwuid() may reuse
    // its record on the next call.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

void DemoData::seedDemo(SessionStore& store, bool withPending) {
    // Read once and used for both the sessions and the request, so their offsets refer to the same
    // instant. A store with its own clock gets dates that match that clock.
    const Date now =
        store.environment().clock ? store.environment().clock->now() : std::chrono::system_clock::now();
    SessionStore::PendingList pending;
    if (withPending) pending.push_back(pendingRequest(now));
    store.injectDemo(sessions(now, home(), withPending), pending, stats());
}

// Takes its own reading of the clock, so if time moves between this call and seedDemo(), the
// journal is shifted against the sessions by that much.
void DemoData::seedDemoJournal(SessionStore& store, const std::vector<std::string>& arguments) {
    const Date now =
        store.environment().clock ? store.environment().clock->now() : std::chrono::system_clock::now();
    store.injectDemoJournal(journal(now), confirmation(arguments));
}

void DemoData::seedDemoJournal(SessionStore& store) {
    seedDemoJournal(store, Snapshot::processArguments());
}

} // namespace quillmet
