#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillmet::test {

// How the child of runForked() runs.
struct ForkedOptions {
    // Another user's ids (uid and gid alike), without groups; needs root.
    std::optional<uid_t> user;
    // System calls (their numbers) that fail with `failure` in the child, as a
    // full or read-only disk would make them fail; on the standard descriptors
    // and the child's answer they still go through. A full disk fails fsync,
    // as it can: the sanitizers write to pipes of their own.
    std::vector<long> failingCalls;
    int failure = 0;
    // Files the child writes stop growing at this size: the write that would
    // go past it ends the child (SIGXFSZ), as a kill in the middle would.
    std::optional<size_t> fileSizeLimit;
};

struct ForkedResult {
    std::string text;    // what `work` returned, or the text of what it threw
    int signal = 0;      // the signal that ended the child, if one did
    bool failed = false; // the child could not be set up as asked
};

// Runs `work` in a child process set up as asked, and hands back its answer.
ForkedResult runForked(const std::function<std::string()>& work, const ForkedOptions& options = {});

} // namespace quillmet::test
