#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PrivateSessionBus.h"

namespace quillmet::test {

// A private D-Bus daemon of the session kind, with nothing activatable on it,
// for the life of the object.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when no daemon could be started (dbus-daemon missing).
    const QString& address() const { return address_; }
    // A new connection of its own (its own unique name), closed with the bus.
    QDBusConnection connect(const QString& name);

private:
    PrivateSessionBus daemon_{false};
    QString address_;
    QStringList connections_;
};

// A desktop notification service as org.freedesktop.Notifications serves it:
// it numbers what it shows, replaces, closes, and lets a test press buttons.
class FakeNotificationService : public QDBusVirtualObject {
public:
    struct Shown {
        uint id = 0;
        QString appName;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    // Owns the service name on `connection`; false when that failed.
    explicit FakeNotificationService(QDBusConnection connection, bool bodyMarkup = true);
    ~FakeNotificationService() override;
    bool registered() const { return registered_; }

    // Every Notify call, in order.
    const std::vector<Shown>& notified() const { return notified_; }
    // What is on screen now, by number.
    const std::map<uint, Shown>& shown() const { return shown_; }
    // Every number asked to be closed.
    const std::vector<uint>& closeRequests() const { return closeRequests_; }

    // The user presses the button `key` ("default" for the body); the
    // notification then goes, as the service does for non-resident ones.
    void invoke(uint id, const QString& key);
    // Emits ActionInvoked alone, the notification staying.
    void emitAction(uint id, const QString& key);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

    // Sends ActionInvoked as if from the service, on another connection: to
    // every listener, or straight to the unique bus name `destination`.
    static void forgeAction(QDBusConnection connection, uint id, const QString& key,
                            const QString& destination = QString());

private:
    void emitClosed(uint id, uint reason);

    QDBusConnection connection_;
    bool bodyMarkup_;
    bool registered_ = false;
    uint nextID_ = 1;
    std::vector<Shown> notified_;
    std::map<uint, Shown> shown_;
    std::vector<uint> closeRequests_;
};

} // namespace quillmet::test
