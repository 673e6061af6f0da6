#pragma once

#include <string>

namespace quillmet {

// The island's short confirmation of an allow or a block.
class IslandConfirmation {
public:
    IslandConfirmation() = delete;

    // "checkmark.circle.fill" or "xmark.circle.fill", white on green or red.
    static std::string symbol(bool allowed);
    // "Allowed" / "Blocked".
    static std::string title(bool allowed);
};

} // namespace quillmet
