#pragma once

#include <filesystem>

namespace quillmet {

// The private folder of one snapshot run, where its demo journal lives: it goes
// with the run, however the run ends (its own end, a failure, a normal exit of
// the process, or Ctrl-C, a closed terminal or a kill asking it to stop).
// Main thread only, but for the signal handler it installs.
class SnapshotScratch {
public:
    SnapshotScratch() = delete;

    // The name every run's folder starts with; no other folder is ever removed.
    static constexpr const char* prefix = "quillmet-demo-";

    // Takes the folder of `journal` as the run's own when its name starts with
    // the prefix, and arranges its removal; anything else is left alone.
    static void adopt(const std::filesystem::path& journal);
    // Removes the adopted folder and what it holds, now; then forgets it.
    static void remove();
};

} // namespace quillmet
