#pragma once

#include "Notifications.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmet {

// A notification centre in memory, for tests: it keeps what is shown and lets
// a test act as the user.
class MemoryNotifications : public Notifications {
public:
    // False: there is no notification service, nothing is ever shown.
    bool serviceAvailable = true;

    std::vector<NotificationCategory> categories;
    bool authorizationRequested = false;
    // Every notification asked for, in order, shown or not.
    std::vector<NotificationContent> added;
    // Every identifier asked to be withdrawn, in order.
    std::vector<std::string> removed;

    void setCategories(std::vector<NotificationCategory> list) override { categories = std::move(list); }
    void requestAuthorization() override { authorizationRequested = true; }
    void setResponseHandler(ResponseHandler handler) override { handler_ = std::move(handler); }
    void add(const NotificationContent& content) override;
    void remove(const std::string& identifier) override;

    bool hasResponseHandler() const { return static_cast<bool>(handler_); }
    // What is on screen now, oldest first; a replaced notification takes the
    // place of the one it replaced.
    const std::vector<NotificationContent>& shown() const { return shown_; }
    std::optional<NotificationContent> shown(const std::string& identifier) const;

    // The user clicks `action` (a category action's identifier, or
    // defaultAction) on a notification on screen. The notification stays, as
    // the desktop leaves notifications with buttons. False, and nothing
    // happens, when no such notification is shown.
    bool respond(const std::string& identifier, const std::string& action);

private:
    ResponseHandler handler_;
    std::vector<NotificationContent> shown_;
};

} // namespace quillmet
