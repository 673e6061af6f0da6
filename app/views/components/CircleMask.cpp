/*
 * Hit-tests a point against the item's inscribed circle, its edge included. The size is read at
 * each call, so a resize needs no update.
 */
#include "CircleMask.h"

#include <algorithm>

namespace quillmet {

void CircleMask::setItem(QQuickItem* item) {
    if (item == item_) return;
    item_ = item;
    emit itemChanged();
}

bool CircleMask::contains(const QPointF& point) const {
    if (!item_) return false;
    const double radius = std::min(item_->width(), item_->height()) / 2;
    const double dx = point.x() - item_->width() / 2;
    const double dy = point.y() - item_->height() / 2;
    return dx * dx + dy * dy <= radius * radius;
}

} // namespace quillmet
