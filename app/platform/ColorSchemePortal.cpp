#include "ColorSchemePortal.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace quillmet {
namespace {

QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// A portal answer with the variants it comes wrapped in removed ("Read"
// answers a variant holding a variant).
QVariant unwrap(QVariant value) {
    for (int depth = 0; depth < 4; ++depth) {
        if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
        } else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument argument = value.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType) break;
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else {
            break;
        }
    }
    return value;
}

} // namespace

ColorSchemePortal::ColorSchemePortal(QDBusConnection bus, QObject* parent)
    : ColorScheme(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    // Subscribed on the path for any sender, so a portal started later is
    // followed too; each signal is then checked against the portal's current
    // owner (see settingChanged).
    // The slot's argument type must be known by name before the first connection.
    qRegisterMetaType<QDBusVariant>();
    bus_.connect(QString(), qs(path), qs(interface), QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

void ColorSchemePortal::read(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(qs(service), qs(path), qs(interface), method);
    call << qs(appearance) << qs(key);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            apply(reply.arguments().first());
        } else if (method == QLatin1String("ReadOne") &&
                   reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            read(QStringLiteral("Read"));
        }
    });
}

void ColorSchemePortal::settingChanged(const QString& group, const QString& name, const QDBusVariant& value) {
    if (group != QLatin1String(appearance) || name != QLatin1String(key)) return;
    // Any client of the session bus may send this signal: only the portal's
    // own connection is believed.
    if (calledFromDBus()) {
        const QDBusConnectionInterface* daemon = bus_.interface();
        const QString owner = daemon != nullptr ? daemon->serviceOwner(qs(service)).value() : QString();
        if (owner.isEmpty() || message().service() != owner) return;
    }
    apply(value.variant());
}

void ColorSchemePortal::apply(const QVariant& value) {
    const QVariant plain = unwrap(value);
    bool isNumber = false;
    const long long number = plain.toLongLong(&isNumber);
    const Preference next = isNumber ? fromValue(number) : Preference::noPreference;
    if (preference_ == next) return;
    preference_ = next;
    emit changed();
}

} // namespace quillmet
