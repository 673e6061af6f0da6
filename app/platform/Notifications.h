#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmet {

// A button of a notification.
struct NotificationAction {
    std::string identifier; // what a response carries ("QUILLMET_ALLOW")
    std::string key;        // its name on the desktop's notification bus ("allow")
    std::string title;
    bool destructive = false;

    bool operator==(const NotificationAction&) const = default;
};

// A kind of notification and its buttons, in display order.
struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;

    bool operator==(const NotificationCategory&) const = default;
};

// One notification as the application asks for it. Posting a notification
// with the identifier of one still shown replaces it.
struct NotificationContent {
    std::string identifier;
    std::string title;
    std::string subtitle;
    std::string body;                    // plain text, never markup
    std::optional<std::string> category; // its buttons; none: no buttons
    bool sound = false;                  // the desktop's default sound
    bool timeSensitive = false;          // shown with the highest urgency
    std::map<std::string, std::string> userInfo;

    bool operator==(const NotificationContent&) const = default;
};

// What the user did with a notification that this process posted.
struct NotificationResponse {
    std::string identifier;
    std::map<std::string, std::string> userInfo;
    std::string actionIdentifier; // a category action, or Notifications::defaultAction

    bool operator==(const NotificationResponse&) const = default;
};

// The desktop's notification centre. Main thread only; the response handler is
// called there too. Nothing here fails: without a notification service on the
// desktop, notifications are simply not shown.
class Notifications {
public:
    using ResponseHandler = std::function<void(const NotificationResponse&)>;

    // The response to a click on the notification itself.
    static constexpr const char* defaultAction = "default";

    virtual ~Notifications() = default;

    // The desktop's own centre (the session bus's notification service).
    static std::shared_ptr<Notifications> standard();

    // Replaces every category registered before.
    virtual void setCategories(std::vector<NotificationCategory> categories) = 0;
    // Connects to the centre; whether the user lets us show anything is the
    // desktop's business and is never reported.
    virtual void requestAuthorization() = 0;
    virtual void setResponseHandler(ResponseHandler handler) = 0;
    // Shows a notification at once.
    virtual void add(const NotificationContent& content) = 0;
    // Withdraws a notification, whether it is shown already or still on its way.
    virtual void remove(const std::string& identifier) = 0;
};

} // namespace quillmet
