#include "PanelHeaderModel.h"

#include "AppModel.h"
#include "QuillmetPaths.h"
#include "SessionStore.h"
#include "UsageStore.h"

#include <QCoreApplication>

namespace quillmet {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

// MARK: - HeaderModel

HeaderModel::HeaderModel(QObject* parent) : QObject(parent) {}

QObject* HeaderModel::store() const {
    return store_.data();
}

void HeaderModel::setStore(QObject* store) {
    auto* sessions = qobject_cast<SessionStore*>(store);
    if (sessions == store_.data()) return;
    // Drops every connection from the old store to this object, so its later signals cannot
    // rebuild the line for the new one.
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = sessions;
    if (sessions) {
        // The list is deduced from its elements, so a signal added here must have the same
        // signature as the others.
        for (auto signal : {&SessionStore::hooksInstalledChanged, &SessionStore::serverErrorChanged,
                            &SessionStore::sessionsChanged, &SessionStore::lastEventAtChanged})
            connect(sessions, signal, this, &HeaderModel::reload);
    }
    emit storeChanged();
    // Builds the line from the new store at once, or empties it when there is none, instead of
    // waiting for a first signal.
    reload();
}

QObject* HeaderModel::usage() const {
    return usage_.data();
}

void HeaderModel::setUsage(QObject* usage) {
    auto* store = qobject_cast<UsageStore*>(usage);
    if (store == usage_.data()) return;
    usage_ = store;
    emit usageChanged();
}

bool HeaderModel::connected() const {
    return store_ && HeaderView::connected(store_->hooksInstalled(), store_->serverError());
}

QString HeaderModel::refreshSymbol() const {
    return text(HeaderView::refreshSymbol());
}
QString HeaderModel::refreshHelp() const {
    return text(HeaderView::refreshHelp());
}
QString HeaderModel::settingsSymbol(bool open) const {
    return text(HeaderView::settingsSymbol(open));
}
QString HeaderModel::settingsHelp(bool open) const {
    return text(HeaderView::settingsHelp(open));
}

QString HeaderModel::currentSubtitle() const {
    return text(HeaderView::subtitle(store_->hooksInstalled(), store_->serverError().has_value(),
                                     store_->sessions().size(), store_->lastEventAt(),
                                     store_->environment().clock->now()));
}

void HeaderModel::reload() {
    subtitle_ = store_ ? currentSubtitle() : QString();
    emit changed();
}

void HeaderModel::tick() {
    if (!store_) return;
    const QString next = currentSubtitle();
    if (next == subtitle_) return;
    subtitle_ = next;
    emit changed();
}

void HeaderModel::refreshUsage() {
    // Passes true, unlike the refresh made when the panel appears.
    if (usage_) usage_->refresh(true);
}

// MARK: - SetupNoticeModel

SetupNoticeModel::SetupNoticeModel(QObject* parent) : QObject(parent) {}

QObject* SetupNoticeModel::model() const {
    return model_.data();
}

void SetupNoticeModel::setModel(QObject* model) {
    auto* app = qobject_cast<AppModel*>(model);
    if (app == model_.data()) return;
    // Without this, install errors of the former model would still raise changed here.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = app;
    // Signal to signal: the error text is not copied, and installError() reads it from the model
    // when the binding asks.
    if (app) connect(app, &AppModel::installErrorChanged, this, &SetupNoticeModel::changed);
    emit modelChanged();
    // A new model can bring another install error, or none, so the text is read again along with
    // the model.
    emit changed();
}

QString SetupNoticeModel::title() const {
    return text(SetupNotice::title());
}
QString SetupNoticeModel::message() const {
    return text(SetupNotice::message());
}
QString SetupNoticeModel::installLabel() const {
    return text(SetupNotice::installLabel());
}

QString SetupNoticeModel::installError() const {
    // A missing model and a missing error both give an empty string, so QML has one case to test.
    return model_ && model_->installError() ? text(*model_->installError()) : QString();
}

void SetupNoticeModel::install() {
    if (model_) model_->installHooks();
}

// MARK: - FooterModel

FooterModel::FooterModel(QObject* parent)
    : QObject(parent), supportFolder_(QuillmetPaths::forCurrentUser().root),
      desktop_(&FolderOpener::openWithDesktop), quit_([] { QCoreApplication::quit(); }) {}

QObject* FooterModel::model() const {
    return model_.data();
}

void FooterModel::setModel(QObject* model) {
    auto* app = qobject_cast<AppModel*>(model);
    if (app == model_.data()) return;
    // No connection is made to the model here, so there is none to undo when it is replaced.
    model_ = app;
    emit modelChanged();
}

std::string FooterModel::version() {
    return FooterView::version(Updater::Bundle::main(), QCoreApplication::applicationVersion().toStdString());
}

QString FooterModel::nameLine() const {
    return text(FooterView::nameLine(version()));
}

bool FooterModel::canCheckForUpdates() const {
    // Asks the updater on every read; nothing is kept here that could go stale.
    return model_ && model_->updater().canCheckForUpdates();
}

QString FooterModel::updateHelp() const {
    return text(FooterView::updateHelp());
}
QString FooterModel::folderHelp() const {
    return text(FooterView::folderHelp());
}
QString FooterModel::quitHelp() const {
    return text(FooterView::quitHelp());
}

void FooterModel::checkForUpdates() {
    if (model_) model_->updater().checkForUpdates();
}

bool FooterModel::openSupportFolder() {
    // Opens the folder fixed at construction through the stored desktop function, and hands the
    // result back to QML.
    return FolderOpener::open(supportFolder_, desktop_);
}

void FooterModel::quit() {
    // The constructor stores a call to QCoreApplication::quit here; the test covers an empty
    // function, which would throw when called.
    if (quit_) quit_();
}

} // namespace quillmet
