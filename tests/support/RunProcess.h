#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace quillmet::test {

struct ProcessResult {
    int exitStatus = -1; // -1 when killed or not started
    std::string output;
    bool timedOut = false;
    size_t inputWritten = 0; // bytes of `input` the program took before it ended
};

// Runs a program with an argument vector (no shell), extra environment values,
// and `input` on its standard input; waits at most `timeout`.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::string& input,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace quillmet::test
