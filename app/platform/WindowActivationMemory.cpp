/*
 * Appends each script and target to its list in call order; scripts get the preset answer.
 */
#include "WindowActivationMemory.h"

namespace quillmet {

bool MemoryWindowActivation::runAppleScript(const std::string& source) {
    scripts.push_back(source);
    return scriptResult;
}

void MemoryWindowActivation::activate(const ActivationTarget& target) {
    activations.push_back(target);
}

} // namespace quillmet
