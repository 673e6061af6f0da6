#include "DescriptorLimit.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace quillmet {

uint64_t DescriptorLimit::current() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    return limit.rlim_cur;
}

uint64_t DescriptorLimit::raise() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, ceiling);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        // Refused: the process goes on with the limit it was given.
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return current();
}

uint64_t DescriptorLimit::growTable(uint64_t count) {
    const uint64_t top = std::min<uint64_t>(count, current());
    // A descriptor at the top makes the table that large; the table stays so
    // once it is closed.
    if (top > 0) {
        const int source = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (source >= 0) {
            const int duplicate = ::fcntl(source, F_DUPFD_CLOEXEC, static_cast<int>(top - 1));
            if (duplicate >= 0) ::close(duplicate);
            ::close(source);
        }
    }
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("FDSize:", 0) == 0) return std::stoull(line.substr(7));
    return 0;
}

} // namespace quillmet
