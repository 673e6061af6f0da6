/*
 * Paints a fraction as an arc over a full circle. The setters go through set, which stores a new
 * value, schedules a repaint and emits the one signal shared by the properties.
 */
#include "CountdownArc.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace quillmet {

CountdownArc::CountdownArc(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// An equal value returns early, so a binding that yields the same result costs no repaint.
template <typename T> void CountdownArc::set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    update();
    emit changed();
}

// NaN and infinity become 0, which keeps them out of the angle arithmetic in paint.
void CountdownArc::setFraction(double fraction) {
    set(fraction_, std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0);
}
void CountdownArc::setTrackColor(const QColor& color) {
    set(trackColor_, color);
}
void CountdownArc::setArcColor(const QColor& color) {
    set(arcColor_, color);
}
void CountdownArc::setLineWidth(double width) {
    set(lineWidth_, width);
}
void CountdownArc::setRadius(double radius) {
    set(radius_, radius);
}

void CountdownArc::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2, height() / 2);
    const QRectF circle(centre.x() - radius_, centre.y() - radius_, 2 * radius_, 2 * radius_);
    QPen track(trackColor_, lineWidth_, Qt::SolidLine, Qt::FlatCap);
    painter->setPen(track);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(circle);
    // Round caps would leave a dot at 12 o'clock even for an empty arc.
    if (fraction_ <= 0 || arcColor_.alpha() == 0) return;
    QPen arc(arcColor_, lineWidth_, Qt::SolidLine, Qt::RoundCap);
    painter->setPen(arc);
    // Qt's angles run anticlockwise from 3 o'clock in sixteenths of a degree.
    const int span = static_cast<int>(std::lround(-fraction_ * 360 * 16));
    // The start, 90 degrees, is 12 o'clock, and a negative span runs clockwise: a fraction of 0.25
    // gives -1440, a quarter turn to 3 o'clock.
    painter->drawArc(circle, 90 * 16, span);
}

} // namespace quillmet
