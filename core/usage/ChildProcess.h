#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillmet {

// Runs a command-line tool directly (argv, never through a shell) and captures
// its standard output. Its standard input and error are the null device; it
// inherits the environment but none of our descriptors (sockets of the hook
// server, held agent connections, open files): all above 2 are closed in it.
class ChildProcess {
public:
    ChildProcess() = delete;

    struct Result {
        int exitStatus = -1; // -1 when ended by a signal
        std::string output;
    };

    // Waits for the child in 20 ms steps, emptying its output pipe meanwhile.
    // Nothing when it cannot start or is still running at the time-out; it is
    // then sent SIGTERM with its process group, SIGKILL after a 0.5 s grace,
    // and reaped, so neither a zombie nor a straggler is left.
    static std::optional<Result> run(const std::string& program, const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds timeout);
};

} // namespace quillmet
