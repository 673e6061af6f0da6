#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// One glow of the demo wallpapers: a disc of `diameter` points filled with
// `color`, blurred with the scenes' Gaussian blur of `blur` points, centred
// in the item, which leaves room for the blur's tail (`margin` on every side).
class DemoSceneGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(DemoBlurredDisc)
    Q_PROPERTY(double diameter READ diameter WRITE setDiameter NOTIFY changed)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double margin READ margin NOTIFY changed)
public:
    explicit DemoSceneGlow(QQuickItem* parent = nullptr);

    double diameter() const { return diameter_; }
    void setDiameter(double diameter);
    double blur() const { return blur_; }
    void setBlur(double blur);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // Three times the blur: the Gaussian's tail past it is too faint to see.
    double margin() const { return 3 * blur_; }

    // The glow drawn at `pixelsPerPoint`, 2 × margin wider and taller than
    // the disc. The blur runs on a coarser grid (the glow has no detail to
    // lose) and the result is scaled up smoothly.
    static QImage render(double diameter, double blur, const QColor& color, double pixelsPerPoint);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    double diameter_ = 0;
    double blur_ = 0;
    QColor color_ = Qt::white;
    QImage image_; // the blurred disc on its coarse grid, made on first paint
};

} // namespace quillmet
