#pragma once

#include <stdexcept>
#include <string>

namespace quillmet {

// A failure whose text is shown to the user as it stands (already in the
// running language).
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace quillmet
