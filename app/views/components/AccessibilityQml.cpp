/*
 * Relays one source of accessibility settings to QML, beginning with a desktop reader that it owns
 * as its parent.
 */
#include "AccessibilityQml.h"

#include "PortalAccessibilitySettings.h"

namespace quillmet {

AccessibilityQml::AccessibilityQml(QObject* parent) : QObject(parent) {
    setSettings(new PortalAccessibilitySettings(this));
}

void AccessibilityQml::setSettings(AccessibilitySettings* settings) {
    if (settings == settings_) return;
    // Otherwise the former source would still trigger changed().
    disconnect(connection_);
    settings_ = settings;
    if (settings_)
        connection_ = connect(settings_, &AccessibilitySettings::changed, this, &AccessibilityQml::changed);
    emit changed();
}

} // namespace quillmet
