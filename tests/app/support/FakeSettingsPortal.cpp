/*
 * Plays the settings portal on a test bus from a map of values keyed by group and key. Reads come
 * in through handleMessage and are counted; change updates the map and broadcasts the new value,
 * so clients can be tested both on their first read and on later updates.
 */
#include "FakeSettingsPortal.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace quillmet::test {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

FakeSettingsPortal::FakeSettingsPortal(QDBusConnection connection, bool readOne)
    : connection_(std::move(connection)), readOne_(readOne) {
    registered_ = connection_.isConnected() &&
                  connection_.registerVirtualObject(path, this, QDBusConnection::SingleNode) &&
                  connection_.registerService(service);
}

FakeSettingsPortal::~FakeSettingsPortal() {
    if (connection_.isConnected()) {
        connection_.unregisterService(service);
        connection_.unregisterObject(path);
    }
}

QString FakeSettingsPortal::introspect(const QString&) const {
    return QString();
}

void FakeSettingsPortal::change(const QString& group, const QString& key, const QVariant& value) {
    set(group, key, value);
    // The value is stored before the signal leaves, so a client that reads again on hearing it
    // gets the new one.
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("SettingChanged"));
    // QDBusVariant makes the third argument a D-Bus variant, whatever type the value has.
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    connection_.send(signal);
}

bool FakeSettingsPortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.interface() != interface) return false;
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    const bool one = member == QLatin1String("ReadOne");
    // With readOne_ off, ReadOne skips this block, is not counted and ends as UnknownMethod, which
    // pushes a client to Read.
    if ((one && readOne_) || member == QLatin1String("Read")) {
        // Counted before the checks, so reads that end in an error count too.
        ++reads_;
        if (args.size() != 2) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, member));
            return true;
        }
        const auto found = values_.find({args[0].toString(), args[1].toString()});
        if (found == values_.end()) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        const QVariant inner = QVariant::fromValue(QDBusVariant(found->second));
        // For a stored true, ReadOne sends a variant holding the bool, and Read a variant holding
        // a variant holding the bool.
        connection.send(message.createReply(one ? inner : QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    return true;
}

} // namespace quillmet::test
