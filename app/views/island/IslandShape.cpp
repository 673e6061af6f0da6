#include "IslandShape.h"

#include <QPolygonF>
#include <QTransform>

#include <algorithm>

namespace quillmet {
namespace {

// How far along each edge a smooth corner starts, and where its control
// points sit, in radii: longer and flatter than a circular arc, so the
// curvature eases in instead of jumping.
constexpr double extent = 1.28;
constexpr double control = 0.32;

// Adds the corner at `corner` from the edge coming in along `in` to the edge
// leaving along `out` (unit vectors), the path being at the corner's start.
void addCorner(QPainterPath& path, QPointF corner, QPointF in, QPointF out, double reach, double handle) {
    path.lineTo(corner - in * reach);
    path.cubicTo(corner - in * handle, corner + out * handle, corner + out * reach);
}

} // namespace

double IslandShape::radius(const QRectF& rect) const {
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    return std::max(0.0, std::min(inner.height() / 2, maxRadius));
}

QPainterPath IslandShape::path(const QRectF& rect) const {
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    if (r.width() <= 0 || r.height() <= 0) return path;
    const double radiusBottom = radius(rect);
    const double radiusTop = flushTop ? 0 : radiusBottom;
    const double limit = std::min(r.width(), r.height()) / 2;
    const auto reachOf = [&](double radius) { return std::min(radius * extent, limit); };
    const auto handleOf = [&](double radius) { return reachOf(radius) * control / extent; };

    const QPointF right(1, 0), down(0, 1), left(-1, 0), up(0, -1);
    path.moveTo(r.left() + reachOf(radiusTop), r.top());
    addCorner(path, r.topRight(), right, down, reachOf(radiusTop), handleOf(radiusTop));
    addCorner(path, r.bottomRight(), down, left, reachOf(radiusBottom), handleOf(radiusBottom));
    addCorner(path, r.bottomLeft(), left, up, reachOf(radiusBottom), handleOf(radiusBottom));
    addCorner(path, r.topLeft(), up, right, reachOf(radiusTop), handleOf(radiusTop));
    path.closeSubpath();
    return path;
}

QRegion IslandShape::region(const QRectF& rect, double scale) const {
    const QPainterPath shape = QTransform::fromScale(scale, scale).map(path(rect));
    return QRegion(shape.toFillPolygon().toPolygon());
}

} // namespace quillmet
