/*
 * Hands the usage store's state to QML as plain lists, maps and texts, read from the store on each
 * call. Only the provider list and a revision number are kept here. The store's change signals, a
 * switch of store and the store's destruction all lead to storeChanged(), which refreshes the list
 * and moves the revision, so bindings that pass the revision in are evaluated again. A provider
 * number out of range, or no store, gives an empty result.
 */
#include "LimitsModel.h"

#include <optional>

#include "UsageSection.h"
#include "UsageStore.h"

namespace quillmet {
namespace {

// Keeps numbers from QML that match no provider out of the cast. The upper bound is grok, so a
// provider added after it would be refused until the bound is moved.
std::optional<UsageProvider> toProvider(int value) {
    if (value < 0 || value > static_cast<int>(UsageProvider::grok)) return std::nullopt;
    return static_cast<UsageProvider>(value);
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

LimitsModel::LimitsModel(QObject* parent) : QObject(parent) {}

QObject* LimitsModel::usage() const {
    return store_.data();
}

// Null and objects of another type both become a null store, which empties the tab.
void LimitsModel::setUsage(QObject* usage) {
    auto* store = qobject_cast<UsageStore*>(usage);
    if (store == store_.data()) return;
    // The old store's connections go first; otherwise its signals would still move the revision
    // for data no longer shown.
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store) {
        // The list compiles only while the three signals have the same signature, since its
        // elements must share one type.
        for (auto signal :
             {&UsageStore::snapshotsChanged, &UsageStore::errorsChanged, &UsageStore::refreshingChanged})
            connections_.push_back(connect(store, signal, this, &LimitsModel::storeChanged));
        // The store may go first: from then on the tab shows nothing.
        connections_.push_back(connect(store, &QObject::destroyed, this, [this] {
            store_ = nullptr;
            connections_.clear();
            emit usageChanged();
            // Takes the same path as a change of data: the provider list becomes empty and
            // bindings are evaluated again without a store.
            storeChanged();
        }));
    }
    emit usageChanged();
    storeChanged();
}

void LimitsModel::reload() {
    QList<int> providers;
    if (store_) {
        for (UsageProvider provider : store_->enabledProviders())
            providers << static_cast<int>(provider);
    }
    // The comparison includes the order. An unchanged list emits nothing, so calling this often
    // does not make QML rebuild its blocks.
    if (providers == providers_) return;
    providers_ = providers;
    emit providersChanged();
}

void LimitsModel::storeChanged() {
    // The list is refreshed before the revision moves, so bindings that run on revisionChanged
    // already see the current providers. The revision moves even when the list stays the same.
    reload();
    ++revision_;
    emit revisionChanged();
}

// Every key is set whether or not there is a snapshot or an error, so a binding never reads
// undefined from a known provider's block. The has... flags tell a missing value from an empty
// text.
QVariantMap LimitsModel::block(int provider, int) const {
    const auto value = toProvider(provider);
    if (!value || !store_) return {};
    const auto& snapshots = store_->snapshots();
    const auto& errors = store_->errors();
    std::optional<UsageSnapshot> snapshot;
    if (auto found = snapshots.find(*value); found != snapshots.end()) snapshot = found->second;
    std::optional<std::string> error;
    if (auto found = errors.find(*value); found != errors.end()) error = found->second;

    QVariantMap block;
    block[QStringLiteral("name")] = text(usageProviderDisplayName(*value));
    block[QStringLiteral("hasPlan")] = snapshot && snapshot->plan.has_value();
    block[QStringLiteral("plan")] = snapshot && snapshot->plan ? text(*snapshot->plan) : QString();
    block[QStringLiteral("hasSnapshot")] = snapshot.has_value();
    QStringList windowIds;
    if (snapshot) {
        for (const UsageWindow& window : snapshot->windows)
            windowIds << text(window.id);
    }
    block[QStringLiteral("windowIds")] = windowIds;
    // The snapshot's presence is passed along because the error line is chosen from both: an error
    // can occur with or without earlier figures to show.
    const auto line = ProviderBlock::errorLine(error, snapshot.has_value());
    block[QStringLiteral("hasError")] = line.has_value();
    block[QStringLiteral("errorSymbol")] = line ? text(std::string(line->symbol)) : QString();
    block[QStringLiteral("errorWarning")] = line && line->warning;
    block[QStringLiteral("errorText")] = line ? text(line->text) : QString();
    block[QStringLiteral("placeholder")] =
        ProviderBlock::showsPlaceholder(snapshot.has_value(), error.has_value());
    return block;
}

// Unlike row(), a provider without a snapshot still gets a text: the empty optional goes to
// ProviderBlock::status() along with the refreshing flag.
QString LimitsModel::status(int provider, int, int) const {
    const auto value = toProvider(provider);
    if (!value || !store_) return {};
    std::optional<UsageSnapshot> snapshot;
    if (auto found = store_->snapshots().find(*value); found != store_->snapshots().end())
        snapshot = found->second;
    const bool refreshing = store_->refreshing().count(*value) > 0;
    return text(ProviderBlock::status(snapshot, refreshing, store_->environment().clock->now()));
}

// Looks the window up by id on each call, since a newer snapshot may have other windows; an id
// that is gone gives an empty map.
QVariantMap LimitsModel::row(int provider, const QString& windowId, int, int) const {
    const auto value = toProvider(provider);
    if (!value || !store_) return {};
    auto found = store_->snapshots().find(*value);
    if (found == store_->snapshots().end()) return {};
    const std::string id = windowId.toStdString();
    for (const UsageWindow& window : found->second.windows) {
        if (window.id != id) continue;
        const WindowRow::Content content = WindowRow::content(window, store_->environment().clock->now());
        QVariantMap row;
        row[QStringLiteral("title")] = text(content.title);
        row[QStringLiteral("percent")] = text(content.percent);
        row[QStringLiteral("fraction")] = content.fraction;
        row[QStringLiteral("tint")] = static_cast<int>(content.tint);
        row[QStringLiteral("hasMarker")] = content.marker.has_value();
        // 0 is also a possible fallback reading, so QML must check hasMarker before using this
        // value.
        row[QStringLiteral("marker")] = content.marker.value_or(0);
        row[QStringLiteral("hasReset")] = content.resetLine.has_value();
        row[QStringLiteral("resetLine")] = content.resetLine ? text(*content.resetLine) : QString();
        // -1 is Limits.NoPace, outside the values of Pace, so it cannot be mistaken for a real
        // pace.
        row[QStringLiteral("pace")] = content.pace ? static_cast<int>(*content.pace) : -1;
        return row;
    }
    return {};
}

} // namespace quillmet
