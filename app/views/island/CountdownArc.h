#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// The countdown ring's drawing: a faint full circle and, over it, the arc of
// `fraction` from 12 o'clock clockwise with round caps, both stroked
// `lineWidth` on a circle of `radius` about the item's centre. Painted with
// antialiasing into the item's own small image, only when a value changes: no
// multisampled layer to redraw, and no second frame to show it.
class CountdownArc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY changed)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
    Q_PROPERTY(QColor arcColor READ arcColor WRITE setArcColor NOTIFY changed)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
public:
    explicit CountdownArc(QQuickItem* parent = nullptr);

    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    QColor trackColor() const { return trackColor_; }
    void setTrackColor(const QColor& color);
    QColor arcColor() const { return arcColor_; }
    void setArcColor(const QColor& color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    double radius() const { return radius_; }
    void setRadius(double radius);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    template <typename T> void set(T& field, const T& value);

    double fraction_ = 0;
    QColor trackColor_ = Qt::transparent;
    QColor arcColor_ = Qt::transparent;
    double lineWidth_ = 2.5;
    double radius_ = 11.75;
};

} // namespace quillmet
