/*
 * Turns the rules and texts of the settings page into QML properties and actions, reading each
 * setting back from the user defaults instead of keeping a copy. The three setters attach the
 * app's objects; the notifications they connect, like the pane's own writes, end in bump(), which
 * makes the bindings read again. defaults() is null until a session store or app model is
 * attached; until then the getters fall back and the writes do nothing. Hook, alert and session
 * actions are passed on to the attached objects.
 */
#include "SettingsPaneModel.h"

#include "AppModel.h"
#include "CursorAuth.h"
#include "L10n.h"
#include "SessionStore.h"
#include "UsageStore.h"
#include "platform/UserDefaults.h"

#include <QVariantMap>

namespace quillmet {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Only the title and key reach QML. The fallback and the refresh flag stay on this side, where
// switchValue() and setSwitch() find them again from the key through findSwitch().
QVariantList rows(const std::vector<SettingsView::Switch>& switches) {
    QVariantList list;
    for (const auto& item : switches) {
        QVariantMap row;
        row[QStringLiteral("title")] = text(item.title);
        row[QStringLiteral("key")] = text(item.key);
        list << row;
    }
    return list;
}

} // namespace

SettingsModel::SettingsModel(QObject* parent) : QObject(parent) {}

// The number goes up before the signal, so a binding that passes `revision` sees a new argument
// and calls its getter again.
void SettingsModel::bump() {
    ++revision_;
    emit changed();
}

QObject* SettingsModel::model() const {
    return model_.data();
}

// An object of another type casts to null and so detaches the current model. Setting the same
// object again returns early and signals nothing.
void SettingsModel::setModel(QObject* model) {
    auto* app = qobject_cast<AppModel*>(model);
    if (app == model_.data()) return;
    // Dropped before the pointer is replaced; a former model that lives on would otherwise keep
    // bumping this pane.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = app;
    if (app) connect(app, &AppModel::installErrorChanged, this, &SettingsModel::bump);
    emit modelChanged();
    bump();
}

QObject* SettingsModel::store() const {
    return store_.data();
}

void SettingsModel::setStore(QObject* store) {
    auto* sessions = qobject_cast<SessionStore*>(store);
    if (sessions == store_.data()) return;
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = sessions;
    if (sessions) {
        // The three signals have one member-pointer type, so a single loop connects them. The
        // first two move the connection titles and buttons, the last one hasSessions().
        for (auto signal : {&SessionStore::hooksInstalledChanged, &SessionStore::codexHooksInstalledChanged,
                            &SessionStore::sessionsChanged})
            connect(sessions, signal, this, &SettingsModel::bump);
    }
    emit storeChanged();
    bump();
}

QObject* SettingsModel::usage() const {
    return usage_.data();
}

void SettingsModel::setUsage(QObject* usage) {
    auto* store = qobject_cast<UsageStore*>(usage);
    if (store == usage_.data()) return;
    usage_ = store;
    // Decided once, with the first usage store attached, and kept when another replaces it. A
    // check supplied by the store's environment wins over CursorAuth. Until then the switch lists
    // are built as if the editor were absent.
    if (!cursorInstalled_ && store) {
        const auto& installed = store->environment().cursorInstalled;
        cursorInstalled_ = installed ? installed() : CursorAuth::isInstalled();
    }
    // Comes after the decision above, since usageSwitches is bound to this signal and reads its
    // result.
    emit usageChanged();
    bump();
}

// The session store's defaults come first; the app model's store stands in while only the model is
// attached. Callers must handle null.
std::shared_ptr<UserDefaults> SettingsModel::defaults() const {
    if (store_) return store_->environment().defaults;
    if (model_) return model_->store().environment().defaults;
    return nullptr;
}

// MARK: - Permissions

QString SettingsModel::permissionsTitle() const {
    return text(SettingsView::permissionsTitle());
}
QString SettingsModel::waitTitle() const {
    return text(SettingsView::waitTitle());
}

QStringList SettingsModel::waitLabels() const {
    QStringList labels;
    for (const auto& choice : SettingsView::waitChoices())
        labels << text(choice.label);
    return labels;
}

// Missing defaults are passed on as "nothing stored", so the picker still shows the default wait.
// A stored 120 gives 3, the fourth choice; a number outside the list gives -1.
int SettingsModel::waitIndex() const {
    const auto values = defaults();
    const auto index =
        SettingsView::waitIndex(values ? values->numberValue(SettingsView::waitKey) : std::nullopt);
    return index ? static_cast<int>(*index) : -1;
}

// A listed number shows its label. With 45 stored, waitIndex() is -1, so the number is read again
// and written out as "45 s".
QString SettingsModel::waitText() const {
    const int index = waitIndex();
    if (index >= 0) return text(SettingsView::waitChoices()[index].label);
    const auto values = defaults();
    const auto stored = values ? values->numberValue(SettingsView::waitKey) : std::nullopt;
    return stored ? text(SettingsView::waitText(*stored)) : QString();
}

// The index comes from the view and is checked at both ends before use, so the -1 of an unlisted
// number writes nothing and leaves that number stored. What is written is the seconds, not the
// index.
void SettingsModel::chooseWait(int index) {
    const auto& choices = SettingsView::waitChoices();
    const auto values = defaults();
    if (!values || index < 0 || index >= static_cast<int>(choices.size())) return;
    values->setValue(SettingsView::waitKey, choices[index].seconds);
    bump();
}

bool SettingsModel::claudeInstalled() const {
    return store_ && store_->hooksInstalled();
}
bool SettingsModel::codexInstalled() const {
    return store_ && store_->codexHooksInstalled();
}

QString SettingsModel::claudeTitle() const {
    return text(SettingsView::connectionTitle("Claude Code", claudeInstalled()));
}
QString SettingsModel::claudeButton() const {
    return text(SettingsView::connectionButton(claudeInstalled()));
}
QString SettingsModel::codexTitle() const {
    return text(SettingsView::connectionTitle("Codex", codexInstalled()));
}
QString SettingsModel::codexButton() const {
    return text(SettingsView::connectionButton(codexInstalled()));
}
QString SettingsModel::codexHint() const {
    return text(SettingsView::codexHint());
}

QString SettingsModel::installError() const {
    return model_ && model_->installError() ? text(*model_->installError()) : QString();
}

// The app model reads both flags back from the agents' files afterwards.
void SettingsModel::toggleClaude() {
    // The store's flag picks the direction, and without a session store it reads as not installed.
    // There is no bump() here: the view follows the store's flag signals and the model's
    // installErrorChanged, connected in the setters.
    if (!model_) return;
    if (claudeInstalled())
        model_->uninstallHooks();
    else
        model_->installHooks();
}

void SettingsModel::toggleCodex() {
    if (!model_) return;
    if (codexInstalled())
        model_->uninstallCodexHooks();
    else
        model_->installCodexHooks();
}

// MARK: - Switches

QString SettingsModel::notificationsTitle() const {
    return text(SettingsView::notificationsTitle());
}
QVariantList SettingsModel::notificationSwitches() const {
    return rows(SettingsView::notificationSwitches());
}
QString SettingsModel::usageTitle() const {
    return text(SettingsView::usageTitle());
}

QVariantList SettingsModel::usageSwitches() const {
    return rows(SettingsView::usageSwitches(cursorInstalled_.value_or(false)));
}

// Searches both groups, built afresh for the call, and returns a copy because they end with it. A
// key found in neither gives nothing, which keeps setSwitch() from writing keys the pane does not
// show.
std::optional<SettingsView::Switch> SettingsModel::findSwitch(const QString& key) const {
    const std::string name = key.toStdString();
    for (const auto& group : {SettingsView::notificationSwitches(),
                              SettingsView::usageSwitches(cursorInstalled_.value_or(false))}) {
        for (const auto& item : group) {
            if (item.key == name) return item;
        }
    }
    return std::nullopt;
}

// Unknown keys read as off; a known key without defaults shows its own fallback. The unnamed
// argument is ignored here.
bool SettingsModel::switchValue(const QString& key, int) const {
    const auto item = findSwitch(key);
    if (!item) return false;
    const auto values = defaults();
    return values ? values->boolValue(key, item->fallback) : item->fallback;
}

void SettingsModel::setSwitch(const QString& key, bool value) {
    const auto item = findSwitch(key);
    const auto values = defaults();
    if (!item || !values) return;
    values->setValue(key, value);
    bump();
    // Written first, so the store's enabled providers already follow the switch.
    if (item->refreshesUsage && usage_) usage_->refresh(true);
}

// MARK: - Language

QString SettingsModel::languageTitle() const {
    return text(SettingsView::languageTitle());
}
QString SettingsModel::languageRowTitle() const {
    return text(SettingsView::languageRowTitle());
}

QStringList SettingsModel::languageLabels() const {
    QStringList labels;
    for (const auto& choice : SettingsView::languageChoices())
        labels << text(choice.label);
    return labels;
}

// Empty both when no language is stored and when there are no defaults yet, so callers treat the
// two alike.
std::optional<std::string> SettingsModel::storedLanguage() const {
    const auto values = defaults();
    const auto stored = values ? values->stringValue(SettingsView::languageKey) : std::nullopt;
    if (!stored) return std::nullopt;
    return stored->toStdString();
}

int SettingsModel::languageIndex() const {
    const auto index = SettingsView::languageIndex(storedLanguage());
    return index ? static_cast<int>(*index) : -1;
}

// A stored "de" that matches no choice is shown as it stands, "de", rather than as an empty
// picker.
QString SettingsModel::languageText() const {
    const int index = languageIndex();
    if (index >= 0) return text(SettingsView::languageChoices()[index].label);
    return text(storedLanguage().value_or(""));
}

// languageChoices() returns by value, so the list is held here while it is indexed. The choice's
// value is stored, not its label, which is only for display.
void SettingsModel::chooseLanguage(int index) {
    const auto choices = SettingsView::languageChoices();
    const auto values = defaults();
    if (!values || index < 0 || index >= static_cast<int>(choices.size())) return;
    values->setValue(SettingsView::languageKey, text(choices[index].value));
    bump();
}

// With nothing stored the language counts as "system", which never asks for a relaunch.
bool SettingsModel::relaunchHint() const {
    return SettingsView::relaunchHint(storedLanguage().value_or(SettingsView::systemLanguage),
                                      L10n::isEnglish());
}

QString SettingsModel::relaunchText() const {
    return text(SettingsView::relaunchText());
}

// MARK: - Maintenance

QString SettingsModel::testAlertsLabel() const {
    return text(SettingsView::testAlertsLabel());
}
QString SettingsModel::testAlertsHelp() const {
    return text(SettingsView::testAlertsHelp());
}
bool SettingsModel::hasSessions() const {
    return store_ && !store_->sessions().empty();
}
QString SettingsModel::removeFinishedLabel() const {
    return text(SettingsView::removeFinishedLabel());
}

void SettingsModel::testAlerts() {
    if (usage_) usage_->enqueueDemoAlerts();
}

// The button's state is not touched here: hasSessions() is read again when the store signals
// sessionsChanged.
void SettingsModel::removeFinished() {
    if (store_) store_->clearFinished();
}

} // namespace quillmet
