/*
 * Supplies QML with durations in milliseconds, easing curves and stepped values, taken from
 * Motion's constants. Springs use one normalised curve, and a spring's response only stretches the
 * time it is played over.
 */
#include "MotionQml.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Motion.h"
#include "Snapshot.h"

namespace quillmet {
namespace {

// ω·T at which (1 + ωT)·e^(−ωT) = 0.001: the spring is within 0.1 % of its target.
constexpr double settle = 9.23341;

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// setCustomType takes a plain function pointer, so this adapts the static method to the signature
// Qt expects.
qreal springCurve(qreal progress) {
    return MotionQml::criticalSpring(progress);
}

} // namespace

double MotionQml::speed() {
    return Motion::speed;
}
double MotionQml::uiResponse() {
    return Motion::ui.response;
}
double MotionQml::valueResponse() {
    return Motion::value.response;
}
int MotionQml::reducedDuration() {
    return static_cast<int>(std::lround(Motion::reduced.duration * 1000));
}

double MotionQml::criticalSpring(double progress) {
    if (progress <= 0) return 0;
    if (progress >= 1) return 1;
    // The raw curve reaches only 0.999 at progress 1. Dividing by that end value makes it land on
    // 1 without a last jump.
    const double end = 1 - (1 + settle) * std::exp(-settle);
    const double x = settle * progress;
    return (1 - (1 + x) * std::exp(-x)) / end;
}

QEasingCurve MotionQml::springEasing() {
    QEasingCurve curve;
    curve.setCustomType(springCurve);
    return curve;
}

QEasingCurve MotionQml::easeInOut() {
    return bezier(0.42, 0, 0.58, 1);
}
QEasingCurve MotionQml::easeOut() {
    return bezier(0, 0, 0.58, 1);
}
QEasingCurve MotionQml::easeIn() {
    return bezier(0.42, 0, 1, 1);
}

int MotionQml::springDurationMs(double response) {
    // Written as a negation so that NaN also gives 0.
    if (!(response > 0)) return 0;
    // ωT = settle and ω = 2π / response give T = settle · response / 2π: a response of 0.5 s runs
    // 735 ms.
    return static_cast<int>(std::lround(settle * response / (2 * std::numbers::pi) * 1000));
}

bool MotionQml::offscreen() {
    return Snapshot::isActive();
}

double MotionQml::scaled(double milliseconds) const {
    return Motion::scaled(milliseconds);
}

double MotionQml::steppedValue(double value, int steps) {
    if (steps <= 0 || !std::isfinite(value)) return value;
    // With 10 steps, 0.41 becomes 4.1, rounds up to 5 and gives 0.5.
    const double clamped = std::clamp(value, 0.0, 1.0);
    // A hair below a step is that step: rounding in the animation's arithmetic
    // must not add a frame.
    return std::ceil(clamped * steps - 1e-9) / steps;
}

} // namespace quillmet
