#pragma once

#include "UsageAlerts.h"
#include "UsageBrake.h"

#include <string>

namespace quillmet {

// The island's short confirmation of a brake chosen on a usage alert.
class IslandChoiceConfirmation {
public:
    IslandChoiceConfirmation() = delete;

    // "pause.circle.fill" (on orange) for a pause, else "flag.checkered.circle.fill" (on blue).
    static std::string symbol(UsageChoice choice);
    static std::string title(UsageChoice choice);
    // "1 agent", "3 agents", "0 agents", in both languages.
    static std::string count(int sessions);
};

} // namespace quillmet
