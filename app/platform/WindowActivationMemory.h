#pragma once

#include "WindowActivation.h"

#include <string>
#include <vector>

namespace quillmet {

// Records what terminal focus asks of the desktop, for tests.
class MemoryWindowActivation : public WindowActivation {
public:
    // What runAppleScript answers.
    bool scriptResult = false;

    std::vector<std::string> scripts;
    std::vector<ActivationTarget> activations;

    bool runAppleScript(const std::string& source) override;
    void activate(const ActivationTarget& target) override;
};

} // namespace quillmet
