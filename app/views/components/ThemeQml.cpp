/*
 * Gives QML the theme's colours and keeps the current dark and flat settings. After follow, the
 * scheme's changed signal and the application's palette event both lead to applyScheme, which
 * works out the value and hands it to setDark; an unchanged value ends there without a signal.
 */
#include "ThemeQml.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

#include <algorithm>

#include "AgentStateQml.h"
#include "Snapshot.h"

namespace quillmet {

ThemeQml::ThemeQml(QObject* parent)
    : QObject(parent), flat_(Snapshot::isActive()), darkColors_(new SchemeColors(true, this)),
      lightColors_(new SchemeColors(false, this)) {
    // QML must not take the scheme objects over: the theme keeps them.
    QQmlEngine::setObjectOwnership(darkColors_, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(lightColors_, QQmlEngine::CppOwnership);
}

void ThemeQml::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    emit darkChanged();
}

void ThemeQml::follow(ColorScheme* scheme) {
    // Without this, a scheme followed earlier would still trigger applyScheme.
    disconnect(schemeConnection_);
    scheme_ = scheme;
    if (scheme != nullptr)
        schemeConnection_ = connect(scheme, &ColorScheme::changed, this, &ThemeQml::applyScheme);
    if (auto* application = QCoreApplication::instance()) {
        // Keeps the filter installed once, however often follow is called.
        application->removeEventFilter(this);
        application->installEventFilter(this);
    }
    applyScheme();
}

bool ThemeQml::paletteIsDark() {
    // The palette belongs to QGuiApplication; without one the answer is light.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool ThemeQml::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        applyScheme();
    return QObject::eventFilter(watched, event);
}

void ThemeQml::applyScheme() {
    // The QPointer turns null when the scheme is destroyed; dark then keeps its last value.
    if (!scheme_) return;
    setDark(ColorScheme::isDark(scheme_->preference(), paletteIsDark()));
}

void ThemeQml::setFlat(bool flat) {
    if (flat == flat_) return;
    flat_ = flat;
    emit flatChanged();
}

QColor ThemeQml::stateColor(int state, bool dark) const {
    return Theme::stateColor(AgentStateQml::fromInt(state), dark);
}

bool ThemeQml::hasRing(int state) const {
    // Whether a ring exists depends on the state alone, so either scheme would do here.
    return Theme::ringColor(AgentStateQml::fromInt(state), true).has_value();
}

QColor ThemeQml::ringColor(int state, bool dark) const {
    return Theme::ringColor(AgentStateQml::fromInt(state), dark).value_or(QColor(Qt::transparent));
}

QColor ThemeQml::withOpacity(const QColor& color, double opacity) const {
    QColor out = color;
    // Scales the existing alpha: 0.5 at opacity 0.4 gives 0.2, and an opacity above 1 counts as 1.
    out.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return out;
}

} // namespace quillmet
