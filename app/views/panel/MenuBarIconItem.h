/*
 * Exposes the inputs of the icon to QML as properties that share one changed signal, so a change
 * to one of them makes bindings on the others be read again too. Until they are set the item has
 * no states, no sessions and the colour black. paint() reads the stored values when the scene asks
 * for a drawing.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// MenuBarIcon in QML: MenuBarIcon { states: [AgentState.Working]; hasSessions: true }.
// 18 × 18 unless sized otherwise; drawn at the item's size.
class MenuBarIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(MenuBarIcon)
    Q_PROPERTY(QList<int> states READ states WRITE setStates NOTIFY changed)
    Q_PROPERTY(bool hasSessions READ hasSessions WRITE setHasSessions NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit MenuBarIconItem(QQuickItem* parent = nullptr);

    QList<int> states() const { return states_; }
    void setStates(const QList<int>& states);
    bool hasSessions() const { return hasSessions_; }
    void setHasSessions(bool hasSessions);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QList<int> states_;
    bool hasSessions_ = false;
    QColor color_ = Qt::black;
};

} // namespace quillmet
