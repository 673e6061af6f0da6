/*
 * Paints a fixed seven-point outline on a 24-unit grid stretched to the item's size, so shape and
 * rim scale together.
 */
#include "DemoSceneArrow.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmet {

DemoSceneArrow::DemoSceneArrow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(24, 24);
}

void DemoSceneArrow::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->scale(width() / 24, height() / 24);
    // The classic arrow, tip at (4, 2): a head and a short slanted tail.
    QPainterPath arrow;
    // DemoCursor::center relies on this point lying 8 left of and 10 above the grid's centre; move
    // both together.
    arrow.moveTo(4, 2);
    arrow.lineTo(4, 19);
    arrow.lineTo(8, 15.3);
    arrow.lineTo(10.8, 21.6);
    arrow.lineTo(13.6, 20.4);
    arrow.lineTo(10.9, 14.2);
    arrow.lineTo(16.2, 14.2);
    arrow.closeSubpath();
    painter->setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::black);
    painter->drawPath(arrow);
}

} // namespace quillmet
