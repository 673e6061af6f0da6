#pragma once

#include "AgentSession.h"
#include "PendingRequest.h"
#include "UUID.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/NotifierBase.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillmet {

class SessionStore;

// Posts the application's three system notifications (a permission request
// with Allow and Block buttons, an agent waiting for a reply, a finished turn)
// and routes what the user does with them: Allow and Block answer the held
// request through the session store, a click on a notification opens the
// agent's terminal. The session store decides when to post. Main thread only.
class Notifier : public NotifierBase {
public:
    using Date = std::chrono::system_clock::time_point;
    // Given the session id of the clicked notification, when it carries one.
    using OpenHandler = std::function<void(const std::optional<std::string>& sessionID)>;

    static constexpr const char* permissionCategory = "QUILLMET_PERMISSION";
    static constexpr const char* allowAction = "QUILLMET_ALLOW";
    static constexpr const char* denyAction = "QUILLMET_DENY";
    static constexpr const char* requestIDKey = "requestID";
    static constexpr const char* sessionIDKey = "sessionID";

    // The desktop's notification centre and the system clock.
    Notifier();
    Notifier(std::shared_ptr<Notifications> center, std::shared_ptr<Clock> clock);
    // Stops taking the centre's responses.
    ~Notifier() override;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    const std::shared_ptr<Notifications>& center() const { return center_; }

    // Where Allow and Block go. Held weakly: the store owns its notifier.
    SessionStore* store() const { return store_.data(); }
    void setStore(SessionStore* store) { store_ = store; }

    const OpenHandler& onOpen() const { return onOpen_; }
    void setOnOpen(OpenHandler handler) { onOpen_ = std::move(handler); }

    // Once, after the store and the open handler are set: takes the centre's
    // responses, registers the permission buttons and connects to the centre.
    void setUp();

    void notifyPermission(const PendingRequest& request, const AgentSession& session) override;
    void notifyInput(const AgentSession& session, const std::optional<std::string>& message) override;
    void notifyDone(const AgentSession& session) override;
    void removePermissionNotification(const UUID& requestID) override;

    // What the user did with one of our notifications.
    void handle(const NotificationResponse& response);

    // The notifications themselves, in the process language.
    static NotificationCategory permissionButtons();
    static NotificationContent permissionContent(const PendingRequest& request, const AgentSession& session);
    static NotificationContent inputContent(const AgentSession& session,
                                            const std::optional<std::string>& message);
    static NotificationContent doneContent(const AgentSession& session, Date now);
    // Seconds since 1970 as a floating-point number with its fractional part
    // ("1773500000.25", "1773500000.0").
    static std::string secondsSince1970(Date date);

private:
    std::shared_ptr<Notifications> center_;
    std::shared_ptr<Clock> clock_;
    QPointer<SessionStore> store_;
    OpenHandler onOpen_;
    bool setUp_ = false;
};

} // namespace quillmet
