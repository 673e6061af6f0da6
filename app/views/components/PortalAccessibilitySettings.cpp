#include "PortalAccessibilitySettings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quillmet {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

} // namespace

PortalAccessibilitySettings::PortalAccessibilitySettings(QObject* parent)
    : PortalAccessibilitySettings(QDBusConnection::sessionBus(), parent) {}

PortalAccessibilitySettings::PortalAccessibilitySettings(QDBusConnection bus, QObject* parent)
    : AccessibilitySettings(parent) {
    if (!bus.isConnected()) return;
    // The slot's argument type must be known by name before the connection is
    // made: without it the subscription fails and only the first read counts.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    read << gnomeInterface << animationsKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            apply(gnomeInterface, animationsKey, unwrap(reply.arguments().first()));
        }
        call->deleteLater();
    });
}

QVariant PortalAccessibilitySettings::unwrap(const QVariant& value) {
    QVariant current = value;
    // "Read" answers a variant holding a variant; allow any depth.
    for (int depth = 0; depth < 4; ++depth) {
        if (current.canConvert<QDBusVariant>() && current.metaType() == QMetaType::fromType<QDBusVariant>()) {
            current = current.value<QDBusVariant>().variant();
        } else if (current.metaType() == QMetaType::fromType<QDBusArgument>()) {
            // A variant not yet demarshalled arrives as a QDBusArgument; one that holds anything
            // but a variant is left as it is.
            const QDBusArgument argument = current.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType) break;
            current = qdbus_cast<QDBusVariant>(argument).variant();
        } else {
            break;
        }
    }
    return current;
}

void PortalAccessibilitySettings::settingChanged(const QString& group, const QString& key,
                                                 const QDBusVariant& value) {
    apply(group, key, unwrap(value.variant()));
}

void PortalAccessibilitySettings::apply(const QString& group, const QString& key, const QVariant& value) {
    // The signal reports every setting, so others are dropped here, as is a value that is not
    // exactly a bool.
    if (group != gnomeInterface || key != animationsKey || value.metaType() != QMetaType::fromType<bool>())
        return;
    // The switch says that animations are on, so its opposite is stored.
    const bool reduce = !value.toBool();
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    emit changed();
}

} // namespace quillmet
