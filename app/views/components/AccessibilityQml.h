#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "AccessibilitySettings.h"

namespace quillmet {

// The accessibility settings for QML: Accessibility.reduceMotion and
// Accessibility.reduceTransparency. It reads the desktop (PortalAccessibilitySettings)
// unless it is given other settings (ViewsModule::setAccessibilitySettings).
class AccessibilityQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Accessibility)
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY changed)
public:
    explicit AccessibilityQml(QObject* parent = nullptr);

    bool reduceMotion() const { return settings_ && settings_->reduceMotion(); }
    bool reduceTransparency() const { return settings_ && settings_->reduceTransparency(); }

    // Reads `settings` from now on; the caller keeps ownership and keeps them alive.
    void setSettings(AccessibilitySettings* settings);

signals:
    void changed();

private:
    QPointer<AccessibilitySettings> settings_;
    QMetaObject::Connection connection_;
};

} // namespace quillmet
