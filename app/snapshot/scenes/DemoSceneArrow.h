#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// The arrow pointer of the scenes: black with a white rim, its tip 8 pt left
// of and 10 pt above the centre of its 24 × 24 pt frame (scaled to the item).
class DemoSceneArrow : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(DemoArrow)
public:
    explicit DemoSceneArrow(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

} // namespace quillmet
