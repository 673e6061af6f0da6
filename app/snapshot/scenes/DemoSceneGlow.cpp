/*
 * Draws a soft disc from a small blurred picture that is stretched smoothly to its final size. The
 * item caches that picture between paints, and a change of diameter, blur or colour drops it. The
 * static render follows the same path without an item and returns the full-size image.
 */
#include "DemoSceneGlow.h"

#include "GaussianBlur.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace quillmet {
namespace {

// The coarse grid's pixels per point: the blur spans at most this many pixels.
constexpr double gridBlurPixels = 24;

QImage blurredDisc(double diameter, double blur, const QColor& color, double pixelsPerPoint) {
    // Leaves three blur radii on each side for the fade: diameter 100 and blur 40 give 340 points.
    const double side = diameter + 6 * std::max(0.0, blur);
    // A wide blur lowers the resolution: blur 40 at 2 pixels per point uses 24 / 40 = 0.6, so the
    // 340 points need 204 pixels.
    const double scale = blur > 0 ? std::min(pixelsPerPoint, gridBlurPixels / blur) : pixelsPerPoint;
    const int pixels = static_cast<int>(std::ceil(side * scale));
    if (!(diameter > 0) || pixels < 1 || pixels > 16384) return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the blur touches the image's pixels.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double centre = pixels / 2.0, radius = diameter * scale / 2;
        painter.drawEllipse(QPointF(centre, centre), radius, radius);
    }
    GaussianBlur::blur(image.bits(), image.width(), image.height(), image.bytesPerLine(), blur * scale);
    return image;
}

} // namespace

DemoSceneGlow::DemoSceneGlow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &DemoSceneGlow::changed, this, [this] {
        // A null image marks the cache as stale; the next paint rebuilds it.
        image_ = QImage();
        update();
    });
}

void DemoSceneGlow::setDiameter(double diameter) {
    // Skipping an equal value keeps the cached picture and spares a new blur.
    if (diameter == diameter_) return;
    diameter_ = diameter;
    emit changed();
}

void DemoSceneGlow::setBlur(double blur) {
    if (blur == blur_) return;
    blur_ = blur;
    emit changed();
}

void DemoSceneGlow::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit changed();
}

QImage DemoSceneGlow::render(double diameter, double blur, const QColor& color, double pixelsPerPoint) {
    const QImage coarse = blurredDisc(diameter, blur, color, pixelsPerPoint);
    if (coarse.isNull()) return {};
    // The same side at full resolution: in that example 680 pixels, enlarged from 204.
    const int pixels = static_cast<int>(std::ceil((diameter + 6 * std::max(0.0, blur)) * pixelsPerPoint));
    return coarse.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void DemoSceneGlow::paint(QPainter* painter) {
    if (image_.isNull()) {
        const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        image_ = blurredDisc(diameter_, blur_, color_, ratio);
    }
    // Still null when blurredDisc refused the size, so nothing is drawn.
    if (image_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const double side = diameter_ + 2 * margin();
    painter->drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), image_);
}

} // namespace quillmet
