/*
 * Turns QML's integers back into AgentState; Idle has no case of its own because the default
 * already returns it.
 */
#include "AgentStateQml.h"

namespace quillmet {

AgentState AgentStateQml::fromInt(int value) {
    switch (value) {
    case Working:
        return AgentState::working;
    case WaitingPermission:
        return AgentState::waitingPermission;
    case WaitingInput:
        return AgentState::waitingInput;
    case Done:
        return AgentState::done;
    default:
        return AgentState::idle;
    }
}

} // namespace quillmet
