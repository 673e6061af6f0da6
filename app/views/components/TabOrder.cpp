#include "TabOrder.h"

#include <QQuickItem>

namespace quillmet {

void TabOrder::follow(const QVariantList& items) {
    QQuickItem* previous = nullptr;
    for (const QVariant& value : items) {
        auto* item = qobject_cast<QQuickItem*>(value.value<QObject*>());
        if (item == nullptr) continue;
        if (previous != nullptr && previous->parentItem() == item->parentItem()) item->stackAfter(previous);
        previous = item;
    }
}

} // namespace quillmet
