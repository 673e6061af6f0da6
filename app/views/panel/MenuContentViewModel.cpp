#include "MenuContentViewModel.h"

#include "AppModel.h"
#include "SessionStore.h"
#include "Snapshot.h"
#include "UsageStore.h"
#include "platform/UserDefaults.h"

namespace quillmet {

MenuContentViewModel::MenuContentViewModel(QObject* parent)
    : QObject(parent), pending_(std::make_unique<MenuContentViewPendingList>()),
      showSettings_(MenuContentView::initialShowSettings(Snapshot::processArguments())) {}

// The lambdas use pending_, and QObject's own destructor would cut the connections only after the
// members are gone, so they are cut here first.
MenuContentViewModel::~MenuContentViewModel() {
    for (const auto& connection : connections_)
        disconnect(connection);
}

QObject* MenuContentViewModel::model() const {
    return model_.data();
}

void MenuContentViewModel::setModel(QObject* model) {
    // An object of another type casts to null and so clears the model, as a null argument does.
    auto* appModel = qobject_cast<AppModel*>(model);
    if (appModel == model_) return;
    model_ = appModel;
    emit modelChanged();
}

QObject* MenuContentViewModel::store() const {
    return store_.data();
}

void MenuContentViewModel::setStore(QObject* store) {
    auto* sessionStore = qobject_cast<SessionStore*>(store);
    if (sessionStore == store_) return;
    // Each store brings its own defaults, so the tab can change with the store; the old index must
    // be taken before store_ is replaced.
    const int before = tab();
    store_ = sessionStore;
    watchStore();
    // The cards are brought in line before the signals go out, so a handler of storeChanged
    // already finds the new store's queue.
    syncPending();
    emit storeChanged();
    if (tab() != before) emit tabChanged();
    storeStateChanged();
}

QObject* MenuContentViewModel::usage() const {
    return usage_.data();
}

void MenuContentViewModel::setUsage(QObject* usage) {
    auto* usageStore = qobject_cast<UsageStore*>(usage);
    if (usageStore == usage_) return;
    usage_ = usageStore;
    emit usageChanged();
}

UserDefaults* MenuContentViewModel::defaults() const {
    // The pointer is borrowed from the store's environment; callers here use it within one call
    // and do not keep it.
    return store_ ? store_->environment().defaults.get() : nullptr;
}

int MenuContentViewModel::tab() const {
    const UserDefaults* stored = defaults();
    return panelTabIndex(stored ? MenuContentView::tab(*stored) : PanelTab::agents);
}

void MenuContentViewModel::setTab(int index) {
    const std::optional<PanelTab> next = panelTabAt(index);
    UserDefaults* stored = defaults();
    // An index without a tab, or a missing store, leaves both the edge and the stored tab as they
    // are.
    if (!next || !stored) return;
    const PanelTab current = MenuContentView::tab(*stored);
    // The edge first: the change of tab slides with it.
    const MenuContentView::Edge edge = MenuContentView::slideEdge(current, *next);
    if (edge != slideEdge_) {
        slideEdge_ = edge;
        emit slideEdgeChanged();
    }
    // Written even when the tab stays the same: unknown stored text reads as agents, and picking
    // agents then replaces it with that tab's raw value, without a tabChanged.
    MenuContentView::store(*stored, *next);
    if (*next != current) emit tabChanged();
}

void MenuContentViewModel::setShowSettings(bool show) {
    if (show == showSettings_) return;
    showSettings_ = show;
    emit showSettingsChanged();
    // showSetupNotice depends on this switch too but is notified by stateChanged, so both signals
    // are needed.
    emit stateChanged();
}

void MenuContentViewModel::setScreenHeight(double height) {
    if (height == screenHeight_) return;
    screenHeight_ = height;
    // The rows are cut or extended before the signal, so its handlers see the list at its new
    // limit.
    pending_->setLimit(MenuContentViewPendingList::limitFor(height));
    emit screenHeightChanged();
}

void MenuContentViewModel::setHoldArrivals(bool hold) {
    if (hold == pending_->held()) return;
    pending_->setHeld(hold);
    emit holdArrivalsChanged();
}

QStringList MenuContentViewModel::tabLabels() const {
    QStringList labels;
    // The waiting count goes into the label text, which is why the labels are notified by
    // stateChanged and not fixed once.
    for (PanelTab tab : allPanelTabs)
        labels << QString::fromStdString(panelTabLabel(tab, waitingCount()));
    return labels;
}

QString MenuContentViewModel::tabListName() const {
    return QString::fromStdString(panelTabListName());
}

double MenuContentViewModel::revealOffset(double top, double bottom, double offset, double viewHeight,
                                          double contentHeight) const {
    return MenuContentView::revealOffset(top, bottom, offset, viewHeight, contentHeight, 8);
}

bool MenuContentViewModel::hasServerError() const {
    return store_ && store_->serverError().has_value();
}

QString MenuContentViewModel::serverNotice() const {
    // This test also covers a missing store, so the two dereferences below it are valid.
    if (!hasServerError()) return {};
    return QString::fromStdString(MenuContentView::serverNotice(*store_->serverError()));
}

QString MenuContentViewModel::notice() const {
    if (!store_) return {};
    return QString::fromStdString(MenuContentView::notice(store_->serverError(), store_->settingsNotice()));
}

bool MenuContentViewModel::showSetupNotice() const {
    return store_ && MenuContentView::showsSetupNotice(store_->hooksInstalled(), showSettings_);
}

int MenuContentViewModel::waitingCount() const {
    return store_ ? store_->waitingCount() : 0;
}

bool MenuContentViewModel::hasDecision() const {
    return store_ && store_->lastDecision().has_value();
}

QString MenuContentViewModel::decisionId() const {
    if (!hasDecision()) return {};
    return QString::fromStdString(store_->lastDecision()->id.uuidString());
}

void MenuContentViewModel::appeared() {
    // Snapshot mode shows the demo's own connection state, not this machine's.
    if (store_ && model_ && !Snapshot::isActive()) {
        store_->setHooksInstalled(model_->installer().isInstalled());
        store_->setCodexHooksInstalled(model_->codexInstaller().isInstalled());
    }
    // The argument is false here, while HeaderModel::refreshUsage passes true for a refresh that
    // was asked for.
    if (usage_) usage_->refresh(false);
}

void MenuContentViewModel::watchStore() {
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    if (!store_) return;
    SessionStore* store = store_.data();
    auto changed = [this] { storeStateChanged(); };
    // The cards follow the queue row by row; only a replaced queue is compared whole.
    connections_.push_back(connect(store, &SessionStore::pendingAppended, this, [this] {
        pending_->append(QString::fromStdString(store_->pending().back().id.uuidString()));
    }));
    connections_.push_back(
        connect(store, &SessionStore::pendingErased, this, [this](int row) { pending_->removeAt(row); }));
    connections_.push_back(connect(store, &SessionStore::pendingReset, this, [this] { syncPending(); }));
    connections_.push_back(connect(store, &SessionStore::pendingChanged, this, changed));
    connections_.push_back(connect(store, &SessionStore::serverErrorChanged, this, changed));
    connections_.push_back(connect(store, &SessionStore::settingsNoticeChanged, this, changed));
    connections_.push_back(connect(store, &SessionStore::hooksInstalledChanged, this, changed));
    connections_.push_back(connect(store, &SessionStore::lastDecisionChanged, this, changed));
    connections_.push_back(connect(store, &SessionStore::waitingCountChanged, this, changed));
}

void MenuContentViewModel::syncPending() {
    QStringList ids;
    if (store_) {
        for (const PendingRequest& request : store_->pending())
            ids << QString::fromStdString(request.id.uuidString());
    }
    // Without a store the list of ids is empty, which removes the cards of the previous one.
    pending_->update(ids);
}

void MenuContentViewModel::storeStateChanged() {
    emit stateChanged();
}

} // namespace quillmet
