#include "DescriptorLimit.h"

#include <algorithm>
#include <sys/resource.h>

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

} // namespace quillmet
