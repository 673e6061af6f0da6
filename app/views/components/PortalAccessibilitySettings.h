#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>

#include "AccessibilitySettings.h"

namespace quillmet {

// The desktop's settings read through the freedesktop settings portal on the
// session bus. Reduce motion follows GNOME's animation switch
// ("org.gnome.desktop.interface" "enable-animations" false), which the portal
// exposes on GNOME and on other desktops that mirror it. No desktop exposes a
// reduce-transparency switch there, so it stays off. Without a session bus or a
// portal both stay off. The first read is asynchronous, so start-up never
// waits; later changes are followed live.
class PortalAccessibilitySettings : public AccessibilitySettings {
    Q_OBJECT
public:
    // On the session bus.
    explicit PortalAccessibilitySettings(QObject* parent = nullptr);
    explicit PortalAccessibilitySettings(QDBusConnection bus, QObject* parent = nullptr);

    bool reduceMotion() const override { return reduceMotion_; }
    bool reduceTransparency() const override { return false; }

    // The value of a portal answer, with the variants it comes wrapped in removed.
    static QVariant unwrap(const QVariant& value);

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(const QString& group, const QString& key, const QVariant& value);

    bool reduceMotion_ = false;
};

} // namespace quillmet
