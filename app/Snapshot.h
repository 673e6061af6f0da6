#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// The launch-argument mode that renders stills of the application's own views
// from demo data instead of starting normally.
class Snapshot {
public:
    Snapshot() = delete;

    // The argument that directly follows the first argument equal to `flag`,
    // whatever it is; nothing when the flag is absent or is the last argument.
    // The first element (the program path) is compared like any other.
    static std::optional<std::string> value(std::string_view flag, const std::vector<std::string>& arguments);
    // The same over the process arguments, read afresh on every call.
    static std::optional<std::string> value(std::string_view flag);

    // "--snapshot" has a value: the one test for snapshot mode.
    static bool isActive(const std::vector<std::string>& arguments);
    static bool isActive();

    // The process arguments: the application's when one exists, else the
    // command line the process was started with.
    static std::vector<std::string> processArguments();
};

} // namespace quillmet
