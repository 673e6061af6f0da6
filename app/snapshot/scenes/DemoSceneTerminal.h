#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "DemoScene.h"

#include <QFont>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmet {

// The demo scenes' terminal window, painted at film time `t`, with its
// shadows, optionally blurred with transparent edges. The item is larger than
// the window by `margin` on every side, room for the shadows and the blur.
class DemoSceneTerminal : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(DemoTerminalPainter)
    Q_PROPERTY(double t READ t WRITE setT NOTIFY changed)
    Q_PROPERTY(bool working READ working WRITE setWorking NOTIFY changed)
    Q_PROPERTY(bool allowed READ allowed WRITE setAllowed NOTIFY changed)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(QColor dim MEMBER dim_ NOTIFY changed)
    Q_PROPERTY(QColor ink MEMBER ink_ NOTIFY changed)
    Q_PROPERTY(QColor green MEMBER green_ NOTIFY changed)
    Q_PROPERTY(QColor amber MEMBER amber_ NOTIFY changed)
    Q_PROPERTY(double margin READ margin CONSTANT)
public:
    explicit DemoSceneTerminal(QQuickItem* parent = nullptr);

    static constexpr double windowMargin = 60;
    // A line that comes on screen fades in over this long, and one that goes
    // fades out over as long (film seconds).
    static constexpr double fadeIn = 0.35;
    static constexpr double fadeOut = fadeIn;

    // The terminal's monospaced font at `pixels`: every character drawn as
    // itself ("->" stays two characters, no ligature).
    static QFont monoFont(double pixels);
    // A line's opacity at `t`: fading in since `shownAt`, or out since
    // `leftAt` when it has gone.
    static double lineOpacity(double t, double shownAt, std::optional<double> leftAt = std::nullopt);

    double t() const { return t_; }
    void setT(double t);
    bool working() const { return working_; }
    void setWorking(bool working);
    bool allowed() const { return allowed_; }
    void setAllowed(bool allowed);
    double blur() const { return blur_; }
    void setBlur(double blur);
    double margin() const { return windowMargin; }

    void paint(QPainter* painter) override;
    // The window (without the margin) drawn at `ratio` pixels per point.
    void paintWindow(QPainter& painter, const QRectF& window);

signals:
    void changed();

private:
    double t_ = 0;
    bool working_ = false;
    bool allowed_ = false;
    double blur_ = 0;
    QColor dim_ = QColor::fromRgbF(1, 1, 1, 0.5);
    QColor ink_ = QColor::fromRgbF(1, 1, 1, 0.92);
    QColor green_ = QColor::fromRgbF(0.45f, 0.85f, 0.55f);
    QColor amber_ = QColor::fromRgbF(1, 0.74f, 0.35f);
    // When each line id first came on screen; lines already there at the first
    // drawing show at once.
    std::map<int, double> shownAt_;
    // Lines that went while on screen, fading out in the row they held.
    struct Leaving {
        DemoTerminal::Line line;
        size_t row;
        double shownAt, leftAt;
    };
    std::vector<Leaving> leaving_;
    std::map<int, size_t> rowOf_; // each shown line's row at the last drawing
    bool drawn_ = false;
    double lastT_ = 0;
};

} // namespace quillmet
