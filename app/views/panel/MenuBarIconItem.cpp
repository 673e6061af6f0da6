/*
 * Paints the icon inside a Qt Quick scene from values that QML sets. Each setter stores a changed
 * value and emits changed, which the constructor has tied to update(), so the scene schedules a
 * repaint instead of drawing at once.
 */
#include "MenuBarIconItem.h"

#include <QPainter>

#include "AgentStateQml.h"
#include "MenuBarIcon.h"

namespace quillmet {

MenuBarIconItem::MenuBarIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(MenuBarIcon::side, MenuBarIcon::side);
    setAntialiasing(true);
    connect(this, &MenuBarIconItem::changed, this, [this] { update(); });
}

void MenuBarIconItem::setStates(const QList<int>& states) {
    // An equal list stops here, so a binding that is evaluated again to the same states costs no
    // repaint.
    if (states == states_) return;
    states_ = states;
    emit changed();
}

void MenuBarIconItem::setHasSessions(bool hasSessions) {
    if (hasSessions == hasSessions_) return;
    hasSessions_ = hasSessions;
    emit changed();
}

void MenuBarIconItem::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit changed();
}

void MenuBarIconItem::paint(QPainter* painter) {
    std::vector<AgentState> states;
    states.reserve(static_cast<size_t>(states_.size()));
    for (int state : states_)
        states.push_back(AgentStateQml::fromInt(state));
    MenuBarIcon::paint(*painter, QRectF(0, 0, width(), height()), states, hasSessions_, color_);
}

} // namespace quillmet
