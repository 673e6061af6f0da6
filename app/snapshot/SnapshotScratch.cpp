#include "SnapshotScratch.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <climits>
#include <unistd.h>

namespace quillmet {
namespace {

// Plain buffers: the signal handler may read nothing else. The folder holds the
// journal alone, so unlinking it and removing the then empty folder is enough there.
char folderPath[PATH_MAX] = {};
char journalPath[PATH_MAX] = {};

constexpr int stoppingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removeOnSignal(int signal) {
    if (journalPath[0] != '\0') ::unlink(journalPath);
    if (folderPath[0] != '\0') ::rmdir(folderPath);
    // Then the signal does what it would have done.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool copy(char (&buffer)[PATH_MAX], const std::string& text) {
    if (text.size() >= sizeof buffer) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

void SnapshotScratch::adopt(const std::filesystem::path& journal) {
    const std::filesystem::path folder = journal.parent_path();
    if (folder.filename().string().rfind(prefix, 0) != 0) return;
    if (!copy(journalPath, journal.string()) || !copy(folderPath, folder.string())) {
        journalPath[0] = folderPath[0] = '\0';
        return;
    }
    static const bool installed = [] {
        std::atexit(&SnapshotScratch::remove);
        for (int signal : stoppingSignals) {
            struct sigaction action {};
            action.sa_handler = &removeOnSignal;
            sigemptyset(&action.sa_mask);
            // A signal the caller chose to ignore stays ignored.
            struct sigaction before {};
            if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

void SnapshotScratch::remove() {
    if (folderPath[0] == '\0') return;
    std::error_code ignored;
    std::filesystem::remove_all(folderPath, ignored);
    journalPath[0] = folderPath[0] = '\0';
}

} // namespace quillmet
