/*
 * Draws the icon as a rounded frame that holds one bar for each state, or a check mark when there
 * are no sessions. render wraps the states in an icon engine that draws again at whatever size Qt
 * asks for, while image makes a single picture for a given pixel ratio. Both end in
 * MenuBarIcon::paint, which maps the fixed design coordinates onto the target, so shapes are
 * described once for all sizes.
 */
#include "MenuBarIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <memory>

namespace quillmet {
namespace {

constexpr double gap = 1.6;
// Sits 3 units inside the frame's outline on all four sides; change it together with the frame
// rectangle in paint.
constexpr QRectF barArea{4.5, 5.5, 9, 7};

// Holds its own copy of the states, so the icon can outlive the caller's vector.
class MenuBarIconEngine : public QIconEngine {
public:
    MenuBarIconEngine(std::vector<AgentState> states, bool hasSessions)
        : states_(std::move(states)), hasSessions_(hasSessions) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        MenuBarIcon::paint(*painter, rect, states_, hasSessions_);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap starts with undefined content, which would show around the drawing.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new MenuBarIconEngine(states_, hasSessions_); }

private:
    std::vector<AgentState> states_;
    bool hasSessions_;
};

} // namespace

double MenuBarIcon::barFraction(AgentState state) {
    switch (state) {
    case AgentState::working:
        return 0.55;
    case AgentState::waitingPermission:
    case AgentState::waitingInput:
        return 1.0;
    case AgentState::idle:
    case AgentState::done:
        return 0.18;
    }
    return 0.18;
}

std::vector<MenuBarIcon::Bar> MenuBarIcon::bars(const std::vector<AgentState>& states) {
    std::vector<Bar> result;
    // Returns before the division by the number of states.
    if (states.empty()) return result;
    const double n = static_cast<double>(states.size());
    // Three states share 9 - 2 × 1.6 = 5.8 units, about 1.93 each; a single one takes all 9.
    const double w = (barArea.width() - (n - 1) * gap) / n;
    const double r = std::min(1.0, w / 2);
    for (size_t i = 0; i < states.size(); ++i) {
        // The floor matters for idle and done: 7 × 0.18 is 1.26, raised to 1.6. Working gives 3.85
        // and waiting the full 7.
        const double height = std::max(1.6, barArea.height() * barFraction(states[i]));
        result.push_back(
            {QRectF(barArea.x() + static_cast<double>(i) * (w + gap), barArea.y(), w, height), r});
    }
    return result;
}

void MenuBarIcon::paint(QPainter& painter, const QRectF& target, const std::vector<AgentState>& states,
                        bool hasSessions, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The design space is 18 × 18 with y upward; flip it into the target.
    painter.translate(target.left(), target.bottom());
    // For a target 36 high, design y 0 lands on its bottom edge and 18 on its top, so bars grow
    // upward from a common base.
    painter.scale(target.width() / side, -target.height() / side);

    QPen frame(color, 1.4);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(1.5, 2.5, 15, 13), 3.5, 3.5);

    if (hasSessions) {
        // An outline would widen each bar by half the pen on every side.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const Bar& bar : bars(states))
            painter.drawRoundedRect(bar.rect, bar.radius, bar.radius);
    } else {
        QPen check(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(check);
        QPainterPath path(QPointF(5.6, 9.2));
        path.lineTo(8, 6.8);
        path.lineTo(12.6, 11.6);
        painter.drawPath(path);
    }
    painter.restore();
}

QIcon MenuBarIcon::render(const std::vector<AgentState>& states, bool hasSessions) {
    return QIcon(new MenuBarIconEngine(states, hasSessions)); // the icon owns its engine
}

QImage MenuBarIcon::image(const std::vector<AgentState>& states, bool hasSessions, double devicePixelRatio,
                          const QColor& color) {
    // Zero, a negative ratio and NaN all fail the comparison and fall back to 1.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounds up so a fractional size is not cut: 18 × 1.25 is 22.5 and gives 23 pixels.
    const int pixels = static_cast<int>(std::ceil(side * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, pixels, pixels), states, hasSessions, color);
    painter.end();
    // Set after painting, because a painter scales its coordinates by the image's ratio and the
    // target above is already in pixels.
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace quillmet
