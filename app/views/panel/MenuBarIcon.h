#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>

#include <vector>

#include "AgentSession.h"

class QPainter;

namespace quillmet {

// The application's small icon: a rounded frame holding one bar per agent
// session, whose height tells its state, or a check mark without sessions.
// Drawn as vectors, so it is sharp at every size; only its shape counts (the tray
// and the views recolour it).
class MenuBarIcon {
public:
    MenuBarIcon() = delete;

    static constexpr double side = 18; // points

    // One bar in the icon's own space: 18 × 18, origin at the bottom left, y upward.
    struct Bar {
        QRectF rect;
        double radius;
    };

    // The fraction of the bar area's height that a state's bar fills.
    static double barFraction(AgentState state);
    // The bars for `states`, left to right; none for an empty list.
    static std::vector<Bar> bars(const std::vector<AgentState>& states);

    // Draws the icon into `target` (any size; the 18 × 18 design is scaled to it).
    static void paint(QPainter& painter, const QRectF& target, const std::vector<AgentState>& states,
                      bool hasSessions, const QColor& color = Qt::black);

    // An icon that draws itself on demand at whatever size is asked, black.
    static QIcon render(const std::vector<AgentState>& states, bool hasSessions);
    // A bitmap of 18 × 18 points at `devicePixelRatio`.
    static QImage image(const std::vector<AgentState>& states, bool hasSessions,
                        double devicePixelRatio = 1.0, const QColor& color = Qt::black);
};

} // namespace quillmet
