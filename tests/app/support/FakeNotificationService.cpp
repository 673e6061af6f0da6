/*
 * Plays the desktop's notification service on a test bus. Method calls reach handleMessage, which
 * records them, replies on the connection they came in by and keeps the set of notifications on
 * screen. Signals go the other way through connection_ and carry the numbers Notify gave out, so a
 * test can press a button with invoke and see how the client reacts.
 */
#include "FakeNotificationService.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <atomic>

namespace quillmet::test {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";

QString uniqueSuffix() {
    // Qt keeps connections by name for the whole process and hands back the existing one for a
    // known name, so two calls with "app" must differ: "app-1", then "app-2".
    static std::atomic<int> counter{0};
    return QString::number(++counter);
}

} // namespace

PrivateBus::PrivateBus() : address_(QString::fromStdString(daemon_.address())) {}

PrivateBus::~PrivateBus() {
    // Runs before the members are destroyed, so the daemon is still there while its connections
    // close.
    for (const QString& name : connections_)
        QDBusConnection::disconnectFromBus(name);
}

QDBusConnection PrivateBus::connect(const QString& name) {
    const QString unique = name + QStringLiteral("-") + uniqueSuffix();
    connections_ << unique;
    return QDBusConnection::connectToBus(address_, unique);
}

FakeNotificationService::FakeNotificationService(QDBusConnection connection, bool bodyMarkup)
    : connection_(std::move(connection)), bodyMarkup_(bodyMarkup) {
    // The object goes up before the name: a client that sees the service appear can call it at
    // once. The && chain stops at the first step that fails.
    registered_ =
        connection_.isConnected() &&
        connection_.registerVirtualObject(QString::fromLatin1(path), this, QDBusConnection::SingleNode) &&
        connection_.registerService(QString::fromLatin1(service));
}

FakeNotificationService::~FakeNotificationService() {
    if (connection_.isConnected()) {
        connection_.unregisterService(QString::fromLatin1(service));
        connection_.unregisterObject(QString::fromLatin1(path));
    }
}

QString FakeNotificationService::introspect(const QString&) const {
    return QString();
}

bool FakeNotificationService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // False tells Qt that the call was not handled here.
    if (message.interface() != QLatin1String(interface)) return false;
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (member == QLatin1String("GetCapabilities")) {
        QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
        if (bodyMarkup_) capabilities << QStringLiteral("body-markup");
        connection.send(message.createReply(capabilities));
        return true;
    }
    if (member == QLatin1String("GetServerInformation")) {
        connection.send(message.createReply(QList<QVariant>{
            QStringLiteral("fake"), QStringLiteral("quillmet"), QStringLiteral("1"), QStringLiteral("1.2")}));
        return true;
    }
    // The icon, args[2], is not recorded. A Notify with another number of arguments falls through
    // to UnknownMethod.
    if (member == QLatin1String("Notify") && args.size() == 8) {
        Shown shown;
        shown.appName = args[0].toString();
        shown.replaces = args[1].toUInt();
        shown.summary = args[3].toString();
        shown.body = args[4].toString();
        shown.actions = args[5].toStringList();
        // A map arrives from the bus still marshalled as a QDBusArgument, so it needs the cast to
        // be unpacked.
        shown.hints = qdbus_cast<QVariantMap>(args[6]);
        shown.timeout = args[7].toInt();
        // A number is reused only while its notification is shown. After 1 and 2, replacing 1
        // gives 1 again, while replacing an unknown 9 gives 3.
        shown.id = shown.replaces != 0 && shown_.count(shown.replaces) ? shown.replaces : nextID_++;
        notified_.push_back(shown);
        shown_[shown.id] = shown;
        connection.send(message.createReply(QVariant::fromValue(shown.id)));
        return true;
    }
    if (member == QLatin1String("CloseNotification") && args.size() == 1) {
        const uint id = args[0].toUInt();
        closeRequests_.push_back(id);
        connection.send(message.createReply());
        // The reply goes out before the signal. Reason 3 means closed by a call; a number not on
        // screen is recorded and answered, but no signal follows.
        if (shown_.erase(id)) emitClosed(id, 3);
        return true;
    }
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    return true;
}

void FakeNotificationService::emitAction(uint id, const QString& key) {
    forgeAction(connection_, id, key);
}

void FakeNotificationService::invoke(uint id, const QString& key) {
    emitAction(id, key);
    auto it = shown_.find(id);
    if (it == shown_.end()) return;
    // A missing hint reads as false, so the notification closes with reason 2, dismissed by the
    // user.
    const bool resident = it->second.hints.value(QStringLiteral("resident")).toBool();
    if (!resident) {
        shown_.erase(it);
        emitClosed(id, 2);
    }
}

void FakeNotificationService::emitClosed(uint id, uint reason) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("NotificationClosed"));
    signal << id << reason;
    connection_.send(signal);
}

void FakeNotificationService::forgeAction(QDBusConnection connection, uint id, const QString& key,
                                          const QString& destination) {
    // An empty destination broadcasts to every matching listener; otherwise only the named
    // connection gets the signal.
    QDBusMessage signal =
        destination.isEmpty()
            ? QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(interface),
                                         QStringLiteral("ActionInvoked"))
            : QDBusMessage::createTargetedSignal(destination, QString::fromLatin1(path),
                                                 QString::fromLatin1(interface),
                                                 QStringLiteral("ActionInvoked"));
    signal << id << key;
    connection.send(signal);
}

} // namespace quillmet::test
