#pragma once

#include "UUID.h"

#include <chrono>
#include <string>

namespace quillmet {

// One held permission request: its reply, countdown and notification are all
// named by `id`.
struct PendingRequest {
    using Date = std::chrono::system_clock::time_point;

    UUID id;
    std::string sessionID;
    std::string tool; // "?" when the hook gave none
    std::string summary;
    Date receivedAt;
    Date deadline; // the island and the panel count down to it

    bool operator==(const PendingRequest&) const = default;
};

} // namespace quillmet
