/*
 * Fills the polygon that Ridge::path gives for the item's current size, rebuilding it from the
 * properties at each paint.
 */
#include "DemoAwayRidge.h"

#include "DemoAway.h"

#include <QPainter>
#include <QPolygonF>

namespace quillmet {

DemoAwayRidge::DemoAwayRidge(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // MEMBER properties write their fields directly and emit changed, so this connection is what
    // brings the repaint.
    connect(this, &DemoAwayRidge::changed, this, [this] { update(); });
}

void DemoAwayRidge::paint(QPainter* painter) {
    QPolygonF outline;
    for (const ScenePoint& point : Ridge{phase_, waves_, amplitude_, base_}.path(width(), height()))
        outline << QPointF(point.x, point.y);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    painter->drawPolygon(outline);
}

} // namespace quillmet
