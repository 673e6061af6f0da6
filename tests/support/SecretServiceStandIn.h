#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PrivateSessionBus.h"

namespace quillmet::test {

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
        // A locked item as GNOME Keyring shows it before its keyring is ever
        // unlocked: an empty label, each attribute as "gkr:compat:hashed:<name>"
        // holding the MD5 of its value, and the generic schema, which is also
        // what a search by "xdg:schema" compares with.
        bool hashedWhileLocked = false;
    };

    explicit SecretServiceStandIn(std::vector<Item> items);
    ~SecretServiceStandIn();
    SecretServiceStandIn(const SecretServiceStandIn&) = delete;
    SecretServiceStandIn& operator=(const SecretServiceStandIn&) = delete;

    // Connects to `address` and owns "org.freedesktop.secrets"; false when it could not.
    bool start(const std::string& address);

    // The object paths whose secrets were handed out, in order.
    std::vector<std::string> secretsGiven() const;

    // Stops answering anything, as a stopped keyring daemon does, until thaw()
    // (or the end of the object).
    void freeze();
    void thaw();

    struct State;

private:
    std::unique_ptr<State> state_;
    std::thread thread_;
};

} // namespace quillmet::test
