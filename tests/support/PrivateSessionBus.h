#pragma once

#include <optional>
#include <string>

#include "TempDir.h"

namespace quillmet::test {

// A D-Bus daemon of the session kind of its own, with nothing activatable on
// it. As the session bus, its address is put in DBUS_SESSION_BUS_ADDRESS for
// the life of the object; otherwise it is reached by its address alone.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(bool asSessionBus = true);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when no bus could be started.
    const std::string& address() const { return address_; }

private:
    bool asSessionBus_;
    TempDir dir_;
    int pid_ = -1;
    std::string address_;
    std::optional<std::string> savedAddress_;
};

} // namespace quillmet::test
