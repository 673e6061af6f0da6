#include "AgentsTab.h"

#include "L10n.h"
#include "QuillmetPaths.h"
#include "RelativeTime.h"

#include <QDesktopServices>

#include <system_error>

namespace quillmet {

bool FolderOpener::open(const std::filesystem::path& folder, const Desktop& desktop) {
    // Calling an empty std::function would throw, so it is refused here. A relative path would be
    // resolved against this process's own working directory.
    if (!desktop || folder.empty() || !folder.is_absolute()) return false;
    std::error_code error;
    // With the error_code overload a failed lookup ends in false instead of an exception.
    if (!std::filesystem::is_directory(folder, error) || error) return false;
    desktop(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    // The opener returns nothing, so true does not prove that a window appeared.
    return true;
}

void FolderOpener::openWithDesktop(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

std::string AgentsView::emptyTitle() {
    return tr("Aucune session active", "No active sessions");
}

std::string AgentsView::emptyMessage(bool hooksInstalled) {
    return hooksInstalled ? tr("Lance claude dans un terminal.", "Run claude in a terminal.")
                          : tr("Connecte Claude Code pour commencer.", "Connect Claude Code to get started.");
}

std::string SessionRow::meta(const AgentSession& session) {
    // The temporary home string lives until the call returns, long enough for the string_view
    // parameter.
    return meta(session, QuillmetPaths::homeFolder().string());
}

std::string SessionRow::meta(const AgentSession& session, std::string_view home) {
    std::string line =
        agentStateLabel(session.state) + " · " + session.agent + " · " + session.terminalName();
    // The separator is added together with the path, so a session without one leaves no trailing
    // dot.
    if (const auto path = session.shortPath(home)) line += " · " + *path;
    return line;
}

std::string SessionRow::time(const AgentSession& session, Date now) {
    // A working session without a start time falls through to the age of its last activity.
    if (session.state == AgentState::working && session.workingSince)
        return RelativeTime::duration(std::chrono::duration<double>(now - *session.workingSince).count());
    return RelativeTime::shortAgo(session.lastActivity, now);
}

bool SessionRow::showsToolLine(const AgentSession& session) {
    // A summary left from earlier work stays hidden once the session is in another state.
    return session.lastToolSummary &&
           (session.state == AgentState::working || session.state == AgentState::waitingPermission);
}

std::string SessionRow::toolLine(const AgentSession& session) {
    return session.lastTool.value_or("") + "  " + session.lastToolSummary.value_or("");
}

bool SessionRow::showsActivity(const AgentSession& session) {
    return session.state == AgentState::working;
}

std::string SessionRow::spoken(const AgentSession& session, Date now) {
    std::string line = meta(session) + " · " + time(session, now);
    if (showsToolLine(session)) line += " · " + toolLine(session);
    return line;
}

std::string SessionRow::terminalHelp(const AgentSession& session) {
    return tr("Afficher ", "Show ") + session.terminalName();
}

std::string SessionRow::showFolderLabel() {
    return tr("Ouvrir dans le gestionnaire de fichiers", "Show in file manager");
}

std::string SessionRow::removeLabel() {
    return tr("Retirer de la liste", "Remove from list");
}

bool SessionRow::openFolder(const AgentSession& session, const FolderOpener::Desktop& desktop) {
    if (!session.cwd) return false;
    return FolderOpener::open(std::filesystem::path(*session.cwd), desktop);
}

std::vector<TodaySummary::Stat> TodaySummary::stats(const DailyStats& stats) {
    return {
        {stats.requests, tr("demandes", "requests"), Dot::none},
        {stats.allowedFromBar, tr("autorisées", "allowed"), Dot::green},
        {stats.deniedFromBar, tr("refusées", "blocked"), Dot::red},
        {stats.passedToTerminal, tr("terminal", "terminal"), Dot::gray},
    };
}

std::string TodaySummary::help() {
    return tr("Aujourd'hui", "Today");
}

std::string TodaySummary::spoken(const DailyStats& counts) {
    std::string line;
    for (const Stat& stat : stats(counts)) {
        if (!line.empty()) line += " · ";
        line += stat.label + " " + std::to_string(stat.count);
    }
    return line;
}

} // namespace quillmet
