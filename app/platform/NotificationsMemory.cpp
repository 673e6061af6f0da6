/*
 * Keeps two kinds of record: what was asked for, and what is on screen now. `respond` looks a
 * notification up on screen and passes its stored content to the handler.
 */
#include "NotificationsMemory.h"

#include <algorithm>

namespace quillmet {

void MemoryNotifications::add(const NotificationContent& content) {
    added.push_back(content);
    // The request is already recorded, so without a service `added` grows while `shown_` stays as
    // it was.
    if (!serviceAvailable) return;
    auto same = std::find_if(shown_.begin(), shown_.end(), [&](const NotificationContent& c) {
        return c.identifier == content.identifier;
    });
    // Assigning in place keeps identifiers unique: adding a, b, then a again leaves two entries.
    if (same != shown_.end())
        *same = content;
    else
        shown_.push_back(content);
}

void MemoryNotifications::remove(const std::string& identifier) {
    removed.push_back(identifier);
    std::erase_if(shown_, [&](const NotificationContent& c) { return c.identifier == identifier; });
}

std::optional<NotificationContent> MemoryNotifications::shown(const std::string& identifier) const {
    for (const auto& content : shown_)
        if (content.identifier == identifier) return content;
    return std::nullopt;
}

bool MemoryNotifications::respond(const std::string& identifier, const std::string& action) {
    auto content = shown(identifier);
    if (!content || !handler_) return false;
    handler_(NotificationResponse{content->identifier, content->userInfo, action});
    return true;
}

} // namespace quillmet
