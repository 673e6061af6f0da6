/*
 * Computes which part of a moving gradient band lies on a line and how opaque it is there; a new
 * width or phase recalculates everything and emits one shared signal.
 */
#include "ActivityLineBand.h"

#include <algorithm>
#include <cmath>

namespace quillmet {

ActivityLineBand::Visible ActivityLineBand::visible(double width, double phase) {
    Visible out;
    // Written as a negation so that a NaN width is refused too.
    if (!(width > 0) || !std::isfinite(phase)) return out;
    const double band = 0.3 * width;
    const double start = (width + band) * phase - band;
    const double from = std::max(0.0, start);
    // For width 100 and phase 0.1, the band runs from -17 to 13: 0 to 13 is visible, and its
    // brightest point is at 0 with opacity 0.87.
    const double to = std::min(width, start + band);
    if (!(to > from)) return out;
    // Clear at both ends of the band, blue in its middle, linear between.
    const auto opacity = [&](double x) { return std::max(0.0, 1.0 - std::abs(2 * (x - start) / band - 1)); };
    const double brightest = std::clamp(start + band / 2, from, to);
    out.x = from;
    out.width = to - from;
    out.startOpacity = opacity(from);
    out.peak = (brightest - from) / (to - from);
    out.peakOpacity = opacity(brightest);
    out.endOpacity = opacity(to);
    return out;
}

void ActivityLineBand::setWidth(double width) {
    if (width == width_) return;
    width_ = width;
    recompute();
}

void ActivityLineBand::setPhase(double phase) {
    if (phase == phase_) return;
    phase_ = phase;
    recompute();
}

void ActivityLineBand::recompute() {
    visible_ = visible(width_, phase_);
    emit changed();
}

} // namespace quillmet
