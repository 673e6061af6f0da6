#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// Motion for QML. The springs of the views are all critically damped, so they
// share one exact curve, 1 − (1 + ωt)·e^(−ωt) with ω = 2π / response, run until
// it is within 0.1 % of its target; only the duration depends on the response.
// MotionSpring (QML) is the animation built from these.
class MotionQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Motion)
    QML_SINGLETON
    // Read at every use; it is set once at start, before any view exists.
    Q_PROPERTY(double speed READ speed CONSTANT)
    Q_PROPERTY(double uiResponse READ uiResponse CONSTANT)
    Q_PROPERTY(double valueResponse READ valueResponse CONSTANT)
    Q_PROPERTY(int uiDuration READ uiDuration CONSTANT)
    Q_PROPERTY(int valueDuration READ valueDuration CONSTANT)
    Q_PROPERTY(int reducedDuration READ reducedDuration CONSTANT)
    Q_PROPERTY(QEasingCurve springEasing READ springEasing CONSTANT)
    Q_PROPERTY(QEasingCurve easeInOut READ easeInOut CONSTANT)
    Q_PROPERTY(QEasingCurve easeOut READ easeOut CONSTANT)
    Q_PROPERTY(QEasingCurve easeIn READ easeIn CONSTANT)
    // Frames are drawn away from any screen (snapshot mode): the views' own
    // motion then runs whether or not their window is shown.
    Q_PROPERTY(bool offscreen READ offscreen CONSTANT)
public:
    using QObject::QObject;

    static double speed();
    static double uiResponse();
    static double valueResponse();
    static int uiDuration() { return springDurationMs(uiResponse()); }
    static int valueDuration() { return springDurationMs(valueResponse()); }
    static int reducedDuration();
    static bool offscreen();

    // The critically damped curve over normalised time, 0 at 0 and 1 at 1.
    static double criticalSpring(double progress);
    static QEasingCurve springEasing();
    // The platform's standard eases: cubic Béziers (0.42, 0, 0.58, 1), (0, 0, 0.58, 1), (0.42, 0, 1, 1).
    static QEasingCurve easeInOut();
    static QEasingCurve easeOut();
    static QEasingCurve easeIn();

    // How long a critically damped spring of `response` seconds runs, in milliseconds.
    static int springDurationMs(double response);
    Q_INVOKABLE int springDuration(double response) const { return springDurationMs(response); }
    // A delay or a duration of `milliseconds` at the current speed (divided by it).
    Q_INVOKABLE double scaled(double milliseconds) const;

    // `value` (0…1) raised to the next of `steps` equal steps; a value above 0
    // never falls to 0. What a running animation draws from it changes only
    // when it has moved by a step, so frames that would change nothing the eye
    // can see are never drawn.
    static double steppedValue(double value, int steps);
    Q_INVOKABLE double stepped(double value, int steps) const { return steppedValue(value, steps); }
};

} // namespace quillmet
