#pragma once

#include "Notifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace quillmet {

// The desktop notification service (org.freedesktop.Notifications) on a D-Bus
// connection. The service numbers the notifications it shows; this keeps the
// map from its numbers to our identifiers and user info, so a button pressed on
// a notification of another program, or a signal sent by anyone but the
// service itself, is never taken for an answer. Main thread only.
class FreedesktopNotifications : public QObject, public Notifications {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* interfaceName = "org.freedesktop.Notifications";
    static constexpr const char* applicationName = "Quillmet";
    // The installed desktop entry's name (quillmet.desktop), so the desktop's
    // notification settings list the application under its own name and icon.
    static constexpr const char* desktopEntry = "quillmet";

    // Nothing is sent on the bus until the centre is first used.
    explicit FreedesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);
    ~FreedesktopNotifications() override;

    void setCategories(std::vector<NotificationCategory> categories) override;
    void requestAuthorization() override;
    void setResponseHandler(ResponseHandler handler) override;
    void add(const NotificationContent& content) override;
    void remove(const std::string& identifier) override;

    // The unique bus name of the service now running, if any.
    const QString& serviceOwner() const { return owner_; }
    // Whether a service runs or the bus can start one.
    bool serviceAvailable() const;
    // The service's numbers of what we show now (for tests and diagnosis).
    size_t shownCount() const;

    // Text for a service that renders markup in bodies: &, < and > escaped.
    static QString escapedMarkup(const QString& text);

private slots:
    void onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage& message);
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Entry {
        uint32_t serverID = 0; // 0 while the service has not answered
        NotificationContent content;
        bool withdrawn = false;                       // removed while on its way
        std::optional<NotificationContent> successor; // posted while this one was on its way
    };

    void start();
    void askCapabilities();
    void post(const NotificationContent& content);
    void posted(const std::string& identifier, QDBusPendingCallWatcher* call);
    void close(uint32_t serverID);
    std::string identifierOf(uint32_t serverID) const;
    bool fromService(const QDBusMessage& message) const;

    QDBusConnection bus_;
    bool started_ = false;
    QDBusServiceWatcher* watcher_ = nullptr; // child of this
    QString owner_;
    bool activatable_ = false;
    std::optional<bool> markup_; // unknown until the service has told its capabilities
    bool askingCapabilities_ = false;
    std::deque<NotificationContent> waiting_; // asked for before the capabilities were known
    std::vector<NotificationCategory> categories_;
    ResponseHandler handler_;
    std::map<std::string, Entry> entries_; // by our identifier
    std::map<uint32_t, std::string> byServerID_;
};

} // namespace quillmet
