/*
 * Setters store the new value first, then go through repaint(), which notifies QML and schedules a
 * paint; an equal value returns early and does neither. Painting happens later and reads whatever
 * state is current by then. The radius depends on inset and size, so a change of either also emits
 * radiusChanged.
 */
#include "IslandShapeItem.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

namespace quillmet {

IslandShapeItem::IslandShapeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void IslandShapeItem::setFlushTop(bool flushTop) {
    if (shape_.flushTop == flushTop) return;
    shape_.flushTop = flushTop;
    repaint();
}

void IslandShapeItem::setInset(double inset) {
    if (shape_.inset == inset) return;
    shape_.inset = inset;
    repaint();
    // At height 40, going from inset 0 to 2 takes the radius from 20 to 18.
    emit radiusChanged();
}

void IslandShapeItem::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    repaint();
}

void IslandShapeItem::setBorderWidth(double width) {
    if (borderWidth_ == width) return;
    borderWidth_ = width;
    repaint();
}

void IslandShapeItem::setBorderTop(const QColor& color) {
    if (borderTop_ == color) return;
    borderTop_ = color;
    repaint();
}

void IslandShapeItem::setBorderBottom(const QColor& color) {
    if (borderBottom_ == color) return;
    borderBottom_ = color;
    repaint();
}

void IslandShapeItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A move without a resize leaves the radius alone, so it emits nothing.
    if (newGeometry.size() != oldGeometry.size()) emit radiusChanged();
}

void IslandShapeItem::repaint() {
    emit changed();
    update();
}

void IslandShapeItem::paint(QPainter* painter) {
    const QRectF bounds = boundingRect();
    painter->setRenderHint(QPainter::Antialiasing);
    // Fill and border are exclusive: past this branch color_ is not used.
    if (borderWidth_ <= 0) {
        painter->fillPath(shape_.path(bounds), color_);
        return;
    }
    // An inner border: the shape inset by half the line, stroked.
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, borderTop_);
    gradient.setColorAt(1, borderBottom_);
    QPen pen(QBrush(gradient), borderWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // A stroke straddles its path: at width 2 the path sits 1 inside the edge, so the line covers
    // 0 to 2 and is not clipped.
    painter->strokePath(shape_.insetBy(borderWidth_ / 2).path(bounds), pen);
}

} // namespace quillmet
