/*
 * Holds the colours of the dark and the light scheme and derives others from them. makeColors
 * fills one table per scheme, and the meter and state colours are picked from it. mixTowardWhite
 * needs no table: it takes the given colour from sRGB through linear light to Oklab, moves it
 * toward white and converts it back.
 */
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace quillmet {
namespace {

QColor rgba(int r, int g, int b, double alpha = 1.0) {
    QColor color(r, g, b);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor grey(double white, double alpha) {
    QColor color =
        QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white));
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

Theme::Colors makeColors(bool dark) {
    Theme::Colors c;
    // The system colours of the two appearances.
    c.blue = dark ? rgba(10, 132, 255) : rgba(0, 122, 255);
    c.orange = dark ? rgba(255, 159, 10) : rgba(255, 149, 0);
    c.red = dark ? rgba(255, 69, 58) : rgba(255, 59, 48);
    c.yellow = dark ? rgba(255, 214, 10) : rgba(255, 204, 0);
    c.green = dark ? rgba(50, 215, 75) : rgba(40, 205, 65);
    c.gray = dark ? rgba(152, 152, 157) : rgba(142, 142, 147);
    // Foregrounds, fills and the separator share one ink, white on dark and black on light, and
    // differ only in alpha, so they blend with what lies behind them.
    const int ink = dark ? 255 : 0;
    c.primary = rgba(ink, ink, ink, 0.85);
    c.secondary = rgba(ink, ink, ink, dark ? 0.55 : 0.5);
    c.tertiary = rgba(ink, ink, ink, dark ? 0.25 : 0.26);
    // Stronger than the desktop's own fills: there is no vibrancy behind them here.
    c.secondaryFill = rgba(ink, ink, ink, 0.16);
    c.tertiaryFill = rgba(ink, ink, ink, 0.10);
    c.quaternaryFill = rgba(ink, ink, ink, 0.06);
    c.separator = rgba(ink, ink, ink, dark ? 0.14 : 0.12);
    c.windowBackground = dark ? rgba(36, 36, 36) : rgba(236, 236, 236);
    c.material = dark ? grey(0.16, 0.78) : grey(0.97, 0.78);
    c.flatTile = dark ? grey(0.14, 0.62) : grey(1.0, 0.55);
    c.flatBorder = dark ? grey(1.0, 0.12) : grey(1.0, 0.6);
    return c;
}

// Undoes the sRGB transfer curve: a straight piece near black, a power curve above it. An encoded
// 0.5 gives about 0.214 linear. toGamma is the inverse, so their constants must change together.
double toLinear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double toGamma(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

struct Lab {
    double l, a, b;
};

// The cube roots sit between two matrices. Each row of the first sums to 1, so white gives l, m
// and s of 1 and ends at about (1, 0, 0), the white point mixTowardWhite uses. Alpha is not
// carried in Lab.
Lab oklab(const QColor& color) {
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Cubing undoes the cube roots of oklab, and the matrices here are the inverses of those there, so
// neither function can be altered alone.
QColor fromOklab(const Lab& lab, double alpha) {
    const double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    // A mixed colour can fall slightly outside sRGB, hence the clamp. A negative channel takes the
    // straight branch of toGamma, so pow is not given a negative base.
    auto channel = [](double linear) { return static_cast<float>(std::clamp(toGamma(linear), 0.0, 1.0)); };
    QColor color = QColor::fromRgbF(channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
                                    channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
                                    channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s));
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

} // namespace

// The first call builds both tables, whichever scheme it asks for. The returned reference stays
// valid until the statics are destroyed at exit.
const Theme::Colors& Theme::colors(bool dark) {
    static const Colors darkColors = makeColors(true);
    static const Colors lightColors = makeColors(false);
    return dark ? darkColors : lightColors;
}

QColor Theme::warn(bool dark) {
    return colors(dark).orange;
}
QColor Theme::crit(bool dark) {
    return colors(dark).red;
}
QColor Theme::gauge(bool dark) {
    return colors(dark).blue;
}

QColor Theme::stateColor(AgentState state, bool dark) {
    const Colors& c = colors(dark);
    switch (state) {
    case AgentState::working:
        return c.blue;
    case AgentState::waitingPermission:
        return c.orange;
    case AgentState::waitingInput:
        return c.yellow;
    case AgentState::idle:
        return c.secondary;
    case AgentState::done:
        return c.green;
    }
    // A value outside the enumeration looks like idle.
    return c.secondary;
}

std::optional<QColor> Theme::ringColor(AgentState state, bool dark) {
    if (state != AgentState::waitingPermission && state != AgentState::waitingInput) return std::nullopt;
    QColor ring = stateColor(state, dark);
    // Replaces the alpha rather than scaling it; orange and yellow are opaque in both tables, so
    // the ring is the dot's colour at 60%.
    ring.setAlphaF(0.6f);
    return ring;
}

QColor Theme::mixTowardWhite(const QColor& color, double amount) {
    const double t = std::clamp(amount, 0.0, 1.0);
    const Lab from = oklab(color.toRgb());
    const Lab white{1.0, 0.0, 0.0};
    // White has no a or b, so those two simply shrink. With t at 0.28, a lightness of 0.6 becomes
    // 0.6 + 0.4 * 0.28 = 0.712, and an alpha of 0.5 becomes 0.64.
    const Lab mixed{from.l + (white.l - from.l) * t, from.a * (1 - t), from.b * (1 - t)};
    return fromOklab(mixed, color.alphaF() + (1.0 - color.alphaF()) * t);
}

QColor Theme::meterFillStart(const QColor& tint) {
    return mixTowardWhite(tint, 0.28);
}

} // namespace quillmet
