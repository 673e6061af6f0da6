#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "Usage.h"

namespace quillmet {

class UsageStore;

// The usage store as the limits tab reads it. `usage` is the UsageStore; the
// time is the store's clock. `revision` moves whenever the store's snapshots,
// errors or fetches in flight change. Bindings pass it (and their own timer's
// tick) in as arguments, so that they are evaluated again when it moves: a bare
// read of a value a binding does not use is dropped by the QML compiler.
//     readonly property var block: limits.block(provider, limits.revision)
// Providers are the Limits.Provider values.
class LimitsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* usage READ usage WRITE setUsage NOTIFY usageChanged)
    Q_PROPERTY(QList<int> providers READ providers NOTIFY providersChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    explicit LimitsModel(QObject* parent = nullptr);

    QObject* usage() const;
    void setUsage(QObject* usage);

    // The enabled providers, in order, as last read from the settings.
    QList<int> providers() const { return providers_; }
    int revision() const { return revision_; }

    // Reads the enabled providers again (the settings send no change of their own).
    Q_INVOKABLE void reload();

    // A provider's block: name, plan, hasPlan, hasSnapshot, windowIds, hasError,
    // errorSymbol, errorWarning, errorText, placeholder.
    // `revision` is only the binding's dependency.
    Q_INVOKABLE QVariantMap block(int provider, int revision = 0) const;
    // The freshness text of the block's header, at the store's now; `tick` and
    // `revision` are only the binding's dependencies.
    Q_INVOKABLE QString status(int provider, int tick = 0, int revision = 0) const;
    // One window of the provider's snapshot, at the store's now: title, percent,
    // fraction, tint (Limits.Tint), hasMarker, marker, hasReset, resetLine,
    // pace (Limits.PaceValue). Empty when the snapshot has no such window.
    Q_INVOKABLE QVariantMap row(int provider, const QString& windowId, int tick = 0, int revision = 0) const;

signals:
    void usageChanged();
    void providersChanged();
    void revisionChanged();

private:
    void storeChanged();

    QPointer<UsageStore> store_;
    std::vector<QMetaObject::Connection> connections_;
    QList<int> providers_;
    int revision_ = 0;
};

} // namespace quillmet
