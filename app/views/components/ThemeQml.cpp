#include "ThemeQml.h"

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

void ThemeQml::setFlat(bool flat) {
    if (flat == flat_) return;
    flat_ = flat;
    emit flatChanged();
}

QColor ThemeQml::stateColor(int state, bool dark) const {
    return Theme::stateColor(AgentStateQml::fromInt(state), dark);
}

bool ThemeQml::hasRing(int state) const {
    return Theme::ringColor(AgentStateQml::fromInt(state), true).has_value();
}

QColor ThemeQml::ringColor(int state, bool dark) const {
    return Theme::ringColor(AgentStateQml::fromInt(state), dark).value_or(QColor(Qt::transparent));
}

QColor ThemeQml::withOpacity(const QColor& color, double opacity) const {
    QColor out = color;
    out.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return out;
}

} // namespace quillmet
