#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace quillmet::test {

// A D-Bus session bus of its own, with nothing activatable on it; its address
// is put in DBUS_SESSION_BUS_ADDRESS for the life of the object.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when no bus could be started.
    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    int pid_ = -1;
    std::string address_;
    std::optional<std::string> savedAddress_;
};

// A freedesktop Secret Service on a bus, as a desktop keyring serves it: plain
// sessions, item search by attributes, secrets of unlocked items. Its items
// are fixed before start().
class SecretServiceStandIn {
public:
    struct Item {
        std::string label;
        std::map<std::string, std::string> attributes;
        std::string secret;
        bool locked = false;
    };

    explicit SecretServiceStandIn(std::vector<Item> items);
    ~SecretServiceStandIn();
    SecretServiceStandIn(const SecretServiceStandIn&) = delete;
    SecretServiceStandIn& operator=(const SecretServiceStandIn&) = delete;

    // Connects to `address` and owns "org.freedesktop.secrets"; false when it could not.
    bool start(const std::string& address);

    // The object paths whose secrets were handed out, in order.
    std::vector<std::string> secretsGiven() const;

    struct State;

private:
    std::unique_ptr<State> state_;
    std::thread thread_;
};

} // namespace quillmet::test
