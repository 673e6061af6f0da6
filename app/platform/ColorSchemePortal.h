#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QString>

#include "ColorScheme.h"

namespace quillmet {

// "color-scheme" of "org.freedesktop.appearance" read from the freedesktop
// settings portal, then followed through its SettingChanged signal. ReadOne is
// asked first; a portal that predates it is asked with Read. The first read is
// asynchronous, so start-up never waits; until it answers, and where no portal
// answers at all, there is no preference.
class ColorSchemePortal : public ColorScheme, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.Settings";
    static constexpr const char* appearance = "org.freedesktop.appearance";
    static constexpr const char* key = "color-scheme";

    explicit ColorSchemePortal(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

    std::optional<Preference> preference() const override { return preference_; }

private slots:
    void settingChanged(const QString& group, const QString& name, const QDBusVariant& value);

private:
    void read(const QString& method);
    void apply(const QVariant& value);

    QDBusConnection bus_;
    std::optional<Preference> preference_;
};

} // namespace quillmet
