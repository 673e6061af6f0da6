/*
 * Wraps one IslandShape and a few paint values as a QML item. The writable properties go through
 * setters that end in a repaint, while the radius is computed from the shape and the current size
 * on each read, so nothing cached can go stale.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "IslandShape.h"

namespace quillmet {

// IslandShape in QML: filled with `color`, or, with a `borderWidth`, only its
// inner border, painted with a vertical gradient from `borderTop` to `borderBottom`.
class IslandShapeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(IslandShape)
    Q_PROPERTY(bool flushTop READ flushTop WRITE setFlushTop NOTIFY changed)
    Q_PROPERTY(double inset READ inset WRITE setInset NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
    Q_PROPERTY(QColor borderTop READ borderTop WRITE setBorderTop NOTIFY changed)
    Q_PROPERTY(QColor borderBottom READ borderBottom WRITE setBorderBottom NOTIFY changed)
    Q_PROPERTY(double radius READ radius NOTIFY radiusChanged)
public:
    explicit IslandShapeItem(QQuickItem* parent = nullptr);

    bool flushTop() const { return shape_.flushTop; }
    void setFlushTop(bool flushTop);
    double inset() const { return shape_.inset; }
    void setInset(double inset);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    QColor borderTop() const { return borderTop_; }
    void setBorderTop(const QColor& color);
    QColor borderBottom() const { return borderBottom_; }
    void setBorderBottom(const QColor& color);
    // The corner radius at the current size.
    double radius() const { return shape_.radius(boundingRect()); }

    void paint(QPainter* painter) override;

signals:
    // Shared by the six writable properties, so a change to one makes QML bindings on the others
    // re-evaluate too.
    void changed();
    // Kept apart from changed() because a resize alters the radius without touching a writable
    // property.
    void radiusChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // Call after the new value is stored: handlers of changed() run before it returns and read the
    // getters.
    void repaint();

    // Holds flushTop and inset itself, so radius() and paint() work from the same values.
    IslandShape shape_;
    QColor color_ = Qt::black;
    // Zero or less means a filled shape in color_; above zero means a border alone, in the two
    // colours below.
    double borderWidth_ = 0;
    QColor borderTop_ = Qt::white;
    QColor borderBottom_ = Qt::white;
};

} // namespace quillmet
