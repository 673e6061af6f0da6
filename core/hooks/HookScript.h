#pragma once

#include <string>

namespace quillmet {

// The relay that the agents' hooks run: posts the event to the loopback server
// and prints the answer. Written verbatim at every launch.
class HookScript {
public:
    HookScript() = delete;
    static const std::string& contents();
};

} // namespace quillmet
