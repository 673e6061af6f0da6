#include "PanelHeader.h"

#include "L10n.h"
#include "RelativeTime.h"

namespace quillmet {

bool HeaderView::connected(bool hooksInstalled, const std::optional<std::string>& serverError) {
    // Any error value counts, even an empty text: only its presence is tested.
    return hooksInstalled && !serverError;
}

std::string HeaderView::sessionCount(size_t sessions) {
    // French and English share the word session and its plural, so only the empty case needs a
    // translation.
    if (sessions == 0) return tr("Aucune session", "No sessions");
    if (sessions == 1) return "1 session";
    return std::to_string(sessions) + " sessions";
}

std::string HeaderView::subtitle(bool hooksInstalled, bool serverStopped, size_t sessions,
                                 const std::optional<Date>& lastEventAt, Date now) {
    if (!hooksInstalled) return tr("Claude Code non connecté", "Claude Code not connected");
    // A stopped server neither listens nor hears events: the server notice's
    // words, short enough for the line.
    if (serverStopped) return sessionCount(sessions) + tr(" · serveur arrêté", " · server stopped");
    const std::string activity =
        lastEventAt ? " · " + RelativeTime::shortAgo(*lastEventAt, now) : tr(" · en écoute", " · listening");
    return sessionCount(sessions) + activity;
}

std::string HeaderView::refreshSymbol() {
    return "arrow.clockwise";
}

std::string HeaderView::refreshHelp() {
    return tr("Actualiser les limites", "Refresh usage");
}

std::string HeaderView::settingsSymbol(bool open) {
    // One button serves both ways: while the settings are open it shows the closing symbol, and
    // settingsHelp() switches its text on the same flag.
    return open ? "xmark" : "gearshape";
}

std::string HeaderView::settingsHelp(bool open) {
    return open ? tr("Fermer les réglages", "Close settings") : tr("Réglages", "Settings");
}

std::string SetupNotice::title() {
    return tr("Connecter Claude Code", "Connect Claude Code");
}

std::string SetupNotice::message() {
    return tr("Ajoute les hooks, avec sauvegarde. Rien n'est autorisé sans ton clic.",
              "Adds the hooks, with a backup. Nothing is approved without your click.");
}

std::string SetupNotice::installLabel() {
    return tr("Installer", "Install");
}

std::string FooterView::version(const Updater::Bundle& bundle, const std::string& applicationVersion) {
    // An entry under the key is taken as it stands, even when empty; the fallbacks apply only when
    // the key is absent.
    if (const auto found = bundle.info.find(versionKey); found != bundle.info.end()) return found->second;
    return applicationVersion.empty() ? "dev" : applicationVersion;
}

std::string FooterView::nameLine(const std::string& version) {
    return "Quillmet " + version;
}

std::string FooterView::updateHelp() {
    return tr("Rechercher une mise à jour", "Check for updates");
}

std::string FooterView::folderHelp() {
    return tr("Ouvrir ~/.quillmet", "Open ~/.quillmet");
}

std::string FooterView::quitHelp() {
    return tr("Quitter Quillmet (Ctrl+Q)", "Quit Quillmet (Ctrl+Q)");
}

} // namespace quillmet
