#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "AgentSession.h"

namespace quillmet {

// AgentState for QML: AgentState.Working, AgentState.WaitingPermission, …
class AgentStateQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AgentState)
    QML_UNCREATABLE("an enumeration")
public:
    enum Value {
        Working = static_cast<int>(AgentState::working),
        WaitingPermission = static_cast<int>(AgentState::waitingPermission),
        WaitingInput = static_cast<int>(AgentState::waitingInput),
        Idle = static_cast<int>(AgentState::idle),
        Done = static_cast<int>(AgentState::done),
    };
    Q_ENUM(Value)

    // An integer from QML as a state; out-of-range values read as idle.
    static AgentState fromInt(int value);
};

} // namespace quillmet
