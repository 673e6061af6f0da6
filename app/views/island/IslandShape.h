#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QRegion>

namespace quillmet {

// The island itself: a rectangle hanging from the top edge with rounded bottom
// corners, and square top corners when it hangs flush from a camera housing.
struct IslandShape {
    static constexpr double maxRadius = 28;

    bool flushTop = false;
    double inset = 0;

    // The same shape, `amount` further in on every side (for inner borders).
    IslandShape insetBy(double amount) const { return {flushTop, inset + amount}; }

    // The smaller of half the inset rectangle's height and 28.
    double radius(const QRectF& rect) const;
    // Smooth (continuous-curvature) corners.
    QPainterPath path(const QRectF& rect) const;
    // The shape in whole pixels of a surface `scale` times larger: where a
    // window that shows it takes the pointer.
    QRegion region(const QRectF& rect, double scale = 1) const;
};

} // namespace quillmet
