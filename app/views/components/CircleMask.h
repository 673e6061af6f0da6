#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// A containment mask that limits an item's pointer area to the circle
// inscribed in its bounds: containmentMask: CircleMask { item: button }.
class CircleMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
public:
    using QObject::QObject;

    QQuickItem* item() const { return item_; }
    void setItem(QQuickItem* item);

    // `point` in the item's coordinates.
    Q_INVOKABLE bool contains(const QPointF& point) const;

signals:
    void itemChanged();

private:
    QPointer<QQuickItem> item_;
};

} // namespace quillmet
