/*
 * Supplies the choices, switches and wording of the settings pane. The index functions turn a
 * stored value into a position in the matching choice list, applying the default when nothing is
 * stored and returning nothing when the value is not on offer. Nothing here reads or writes a
 * setting: stored values and the running language come in as arguments. Texts that differ by
 * language go through tr, with French first and English second.
 */
#include "SettingsPane.h"

#include "L10n.h"

#include <cmath>
#include <sstream>

namespace quillmet {

const std::vector<SettingsView::WaitChoice>& SettingsView::waitChoices() {
    // Built once and shared, which works because these labels are the same in both languages; the
    // returned reference stays valid for the life of the process.
    static const std::vector<WaitChoice> choices = {
        {"15 s", 15}, {"30 s", 30}, {"1 min", 60}, {"2 min", 120}, {"5 min", 300},
    };
    return choices;
}

std::optional<size_t> SettingsView::waitIndex(const std::optional<double>& stored) {
    const double seconds = stored.value_or(defaultWaitSeconds);
    const auto& choices = waitChoices();
    for (size_t index = 0; index < choices.size(); ++index) {
        // Exact comparison is fine for these whole numbers. A stored 60 gives index 2, while 45
        // matches none and gives no index.
        if (choices[index].seconds == seconds) return index;
    }
    return std::nullopt;
}

// Can word a wait that is not among the choices: 45 gives "45 s" and 37.5 gives "37.5 s", without
// the trailing zeros std::to_string would add.
std::string SettingsView::waitText(double seconds) {
    std::ostringstream out;
    out.precision(6);
    out << seconds << " s";
    return out.str();
}

// Returned by value and built at each call, unlike waitChoices, because the first label depends on
// the language. The second strings are the stored values and must not be translated.
std::vector<SettingsView::LanguageChoice> SettingsView::languageChoices() {
    return {
        {tr("Système", "System"), systemLanguage},
        {"Français", "fr"},
        {"English", "en"},
    };
}

std::optional<size_t> SettingsView::languageIndex(const std::optional<std::string>& stored) {
    // Nothing stored counts as following the system, so that choice is selected.
    const std::string value = stored.value_or(systemLanguage);
    const auto choices = languageChoices();
    for (size_t index = 0; index < choices.size(); ++index) {
        if (choices[index].value == value) return index;
    }
    return std::nullopt;
}

bool SettingsView::relaunchHint(const std::string& stored, bool runningEnglish) {
    // True only for an explicit language other than the running one: "en" while running in French
    // needs a restart, "fr" does not. The system choice never shows the hint.
    return stored != (runningEnglish ? "en" : "fr") && stored != systemLanguage;
}

// The second string of each entry is a fixed key, the same in both languages; only the label goes
// through tr.
std::vector<SettingsView::Switch> SettingsView::notificationSwitches() {
    return {
        {tr("Île en haut de l'écran", "Island at the top of the screen"), "showIsland", true},
        {tr("Alertes de limites dans l'île", "Usage alerts in the island"), "islandUsageAlerts", true},
        {tr("Demande de permission", "Permission request"), "notifyPermission", true},
        {tr("Agent qui attend une réponse", "Agent waiting for a reply"), "notifyInput", true},
        {tr("Fin d'un long tour", "End of a long turn"), "notifyDone", true},
    };
}

// The third value is fixed except for Cursor, where it follows whether Cursor is installed. These
// entries also set a fourth value, which the notification switches leave at its default.
std::vector<SettingsView::Switch> SettingsView::usageSwitches(bool cursorInstalled) {
    return {
        {"Claude", "showUsage.claude", true, true},
        {"Codex", "showUsage.codex", true, true},
        {tr("Cursor · dont Grok Bot", "Cursor (incl. Grok Bot)"), "showUsage.cursor", cursorInstalled, true},
        {"Grok Build (CLI)", "showUsage.grok", false, true},
    };
}

std::string SettingsView::permissionsTitle() {
    return "Permissions";
}

std::string SettingsView::waitTitle() {
    return tr("Délai avant le terminal", "Time before the terminal asks");
}

std::string SettingsView::connectionTitle(const std::string& agent, bool installed) {
    // The translated part carries its own leading space, so the agent's name is joined directly.
    return agent + (installed ? tr(" connecté", " connected") : tr(" non connecté", " not connected"));
}

std::string SettingsView::connectionButton(bool installed) {
    // Names the action a press would take, not the current state, which connectionTitle gives.
    return installed ? tr("Retirer", "Remove") : tr("Installer", "Install");
}

std::string SettingsView::codexHint() {
    return tr(
        "Dans Codex, tape /hooks puis valide les hooks Quillmet : Codex ignore les hooks non approuvés.",
        "In Codex, type /hooks and approve the Quillmet hooks: Codex ignores hooks you have not approved.");
}

std::string SettingsView::notificationsTitle() {
    return "Notifications";
}

std::string SettingsView::usageTitle() {
    // The same words as panelTabLabel uses for the limits tab, written separately, so rewording
    // one means changing both.
    return tr("Limites", "Usage");
}

std::string SettingsView::languageTitle() {
    return tr("Langue", "Language");
}

std::string SettingsView::languageRowTitle() {
    return tr("Langue de l'app", "App language");
}

std::string SettingsView::relaunchText() {
    return tr("Relance Quillmet pour appliquer.", "Restart Quillmet to apply.");
}

std::string SettingsView::testAlertsLabel() {
    return tr("Tester les alertes de l'île", "Test island alerts");
}

std::string SettingsView::testAlertsHelp() {
    return tr("Affiche une fausse alerte « moins de 50 % » puis « régénérée »",
              "Shows sample \"under 50%\", \"under 20%\" and \"reset\" alerts");
}

std::string SettingsView::removeFinishedLabel() {
    return tr("Retirer les sessions finies", "Remove finished sessions");
}

} // namespace quillmet
