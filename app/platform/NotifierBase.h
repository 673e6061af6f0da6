#pragma once

#include "AgentSession.h"
#include "PendingRequest.h"
#include "UUID.h"

#include <optional>
#include <string>

namespace quillmet {

// What the session store asks of the system notifications. The store reads the
// user's notification settings itself; a notifier posts whatever it is asked
// to. Every call comes on the main thread. The defaults do nothing.
class NotifierBase {
public:
    virtual ~NotifierBase() = default;

    // A permission request was queued (with Allow and Block actions).
    virtual void notifyPermission(const PendingRequest& request, const AgentSession& session);
    // A session started waiting for the user's reply; `message` is the hook's, if any.
    virtual void notifyInput(const AgentSession& session, const std::optional<std::string>& message);
    // A turn ended after more than 20 s of work.
    virtual void notifyDone(const AgentSession& session);
    // The request was answered or dropped: its notification goes.
    virtual void removePermissionNotification(const UUID& requestID);
};

} // namespace quillmet
