#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// The part of the activity line's band that falls on the line, for a line
// `width` wide at `phase` (0…1 of a sweep). The band is a capsule 0.3 × width
// wide fading from clear to blue to clear, moved right by (width + band) ×
// phase − band and clipped to the line's capsule. Two capsules of one height on
// one axis meet in a capsule, so the visible part is drawn as one, its
// gradient cut to match: no offscreen mask is redrawn on every frame.
class ActivityLineBand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY changed)
    // Where the visible part starts and how wide it is; 0 wide when the band is
    // off the line.
    Q_PROPERTY(double x READ x NOTIFY changed)
    Q_PROPERTY(double visibleWidth READ visibleWidth NOTIFY changed)
    // The band's opacity at the visible part's start, at its brightest point
    // (at `peak`, 0…1 across the visible part) and at its end.
    Q_PROPERTY(double startOpacity READ startOpacity NOTIFY changed)
    Q_PROPERTY(double peak READ peak NOTIFY changed)
    Q_PROPERTY(double peakOpacity READ peakOpacity NOTIFY changed)
    Q_PROPERTY(double endOpacity READ endOpacity NOTIFY changed)
public:
    struct Visible {
        double x = 0;
        double width = 0;
        double startOpacity = 0;
        double peak = 0;
        double peakOpacity = 0;
        double endOpacity = 0;
    };
    static Visible visible(double width, double phase);

    using QObject::QObject;

    double width() const { return width_; }
    void setWidth(double width);
    double phase() const { return phase_; }
    void setPhase(double phase);

    double x() const { return visible_.x; }
    double visibleWidth() const { return visible_.width; }
    double startOpacity() const { return visible_.startOpacity; }
    double peak() const { return visible_.peak; }
    double peakOpacity() const { return visible_.peakOpacity; }
    double endOpacity() const { return visible_.endOpacity; }

signals:
    void changed();

private:
    void recompute();

    double width_ = 0;
    double phase_ = 0;
    Visible visible_;
};

} // namespace quillmet
