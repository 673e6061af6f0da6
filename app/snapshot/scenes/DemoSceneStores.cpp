/*
 * Ties a session store and a usage store to the demo scenes. The setters may come in either order:
 * each real change ends in rebuild, which makes the island model once both stores are there. The
 * session store's own signals are passed on as sessionsChanged, on which QML reads the derived
 * values again.
 */
#include "DemoSceneStores.h"

#include "DemoScene.h"
#include "IslandGeometry.h"
#include "IslandModel.h"
#include "SessionStore.h"
#include "UsageStore.h"

namespace quillmet {

DemoSceneStores::DemoSceneStores(QObject* parent)
    : QObject(parent), geometry_(std::make_unique<IslandGeometry>(false, 0)) {}

DemoSceneStores::~DemoSceneStores() = default;

QObject* DemoSceneStores::store() const {
    return store_.data();
}

void DemoSceneStores::setStore(QObject* store) {
    // An object of another type casts to null and so clears the store.
    auto* typed = qobject_cast<SessionStore*>(store);
    if (typed == store_) return;
    // Without this the replaced store would go on triggering sessionsChanged.
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = typed;
    if (store_) {
        for (auto signal : {&SessionStore::sessionsChanged, &SessionStore::pendingChanged,
                            &SessionStore::waitingCountChanged})
            connect(store_, signal, this, &DemoSceneStores::sessionsChanged);
    }
    rebuild();
}

QObject* DemoSceneStores::usage() const {
    return usage_.data();
}

void DemoSceneStores::setUsage(QObject* usage) {
    auto* typed = qobject_cast<UsageStore*>(usage);
    if (typed == usage_) return;
    usage_ = typed;
    rebuild();
}

void DemoSceneStores::rebuild() {
    // Dropped first, so island() is null while either store is missing.
    island_.reset();
    if (store_ && usage_) {
        island_ = std::make_unique<IslandModel>(
            *store_, *usage_,
            IslandModel::Environment{store_->environment().clock, [](const AgentSession&) {}});
    }
    emit storesChanged();
    // A new store changes the derived values without having emitted anything itself.
    emit sessionsChanged();
}

QList<int> DemoSceneStores::iconStates() const {
    QList<int> states;
    if (!store_) return states;
    std::vector<AgentState> ordered;
    for (const AgentSession& session : store_->orderedSessions())
        ordered.push_back(session.state);
    for (AgentState state : MockMenuBar::iconStates(ordered))
        states.push_back(static_cast<int>(state));
    return states;
}

bool DemoSceneStores::hasSessions() const {
    return store_ && !store_->sessions().empty();
}

int DemoSceneStores::waitingCount() const {
    return store_ ? store_->waitingCount() : 0;
}

QString DemoSceneStores::badge() const {
    return QString::fromStdString(MockMenuBar::badge(waitingCount()));
}

bool DemoSceneStores::pendingEmpty() const {
    // No store counts as nothing pending.
    return !store_ || store_->pending().empty();
}

} // namespace quillmet
