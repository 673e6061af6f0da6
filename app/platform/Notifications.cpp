/*
 * Each standard() call builds a separate centre, sharing no categories, handler or entries.
 */
#include "Notifications.h"

#include "NotificationsFreedesktop.h"

namespace quillmet {

std::shared_ptr<Notifications> Notifications::standard() {
    return std::make_shared<FreedesktopNotifications>(QDBusConnection::sessionBus());
}

} // namespace quillmet
