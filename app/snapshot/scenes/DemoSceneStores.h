#pragma once

#include "IslandGeometry.h"
#include "IslandModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quillmet {

class SessionStore;
class UsageStore;

// What the demo scenes read of the live stores: the island's model over them
// (with a geometry without camera housing), and the status item's icon and
// waiting count as the real status item would show them.
class DemoSceneStores : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storesChanged)
    Q_PROPERTY(QObject* usage READ usage WRITE setUsage NOTIFY storesChanged)
    Q_PROPERTY(quillmet::IslandModel* island READ island NOTIFY storesChanged)
    Q_PROPERTY(quillmet::IslandGeometry* geometry READ geometry CONSTANT)
    Q_PROPERTY(QList<int> iconStates READ iconStates NOTIFY sessionsChanged)
    Q_PROPERTY(bool hasSessions READ hasSessions NOTIFY sessionsChanged)
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY sessionsChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY sessionsChanged)
    Q_PROPERTY(bool pendingEmpty READ pendingEmpty NOTIFY sessionsChanged)
public:
    explicit DemoSceneStores(QObject* parent = nullptr);
    ~DemoSceneStores() override;

    QObject* store() const;
    void setStore(QObject* store);
    QObject* usage() const;
    void setUsage(QObject* usage);
    IslandModel* island() const { return island_.get(); }
    IslandGeometry* geometry() const { return geometry_.get(); }

    QList<int> iconStates() const;
    bool hasSessions() const;
    int waitingCount() const;
    QString badge() const;
    bool pendingEmpty() const;

signals:
    void storesChanged();
    void sessionsChanged();

private:
    void rebuild();

    QPointer<SessionStore> store_;
    QPointer<UsageStore> usage_;
    std::unique_ptr<IslandGeometry> geometry_;
    std::unique_ptr<IslandModel> island_;
};

} // namespace quillmet
