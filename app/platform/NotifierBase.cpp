/*
 * Gives each notification call an empty body, so a subclass overrides just those it acts on.
 */
#include "NotifierBase.h"

namespace quillmet {

void NotifierBase::notifyPermission(const PendingRequest&, const AgentSession&) {}
void NotifierBase::notifyInput(const AgentSession&, const std::optional<std::string>&) {}
void NotifierBase::notifyDone(const AgentSession&) {}
void NotifierBase::removePermissionNotification(const UUID&) {}

} // namespace quillmet
