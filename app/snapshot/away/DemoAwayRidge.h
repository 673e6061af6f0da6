/*
 * Exposes a ridge's shape and colour to QML as member properties sharing one change signal, which
 * the constructor ties to a repaint.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// The video player's mountain ridge, filled, over the item's whole size.
class DemoAwayRidge : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Ridge)
    Q_PROPERTY(double phase MEMBER phase_ NOTIFY changed)
    Q_PROPERTY(double waves MEMBER waves_ NOTIFY changed)
    Q_PROPERTY(double amplitude MEMBER amplitude_ NOTIFY changed)
    Q_PROPERTY(double base MEMBER base_ NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
public:
    explicit DemoAwayRidge(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    // Handed to Ridge in this order at each paint. QML writes them without a setter, so no range
    // is checked here.
    double phase_ = 0, waves_ = 1, amplitude_ = 0, base_ = 0.5;
    QColor color_ = Qt::black;
};

} // namespace quillmet
