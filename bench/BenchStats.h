#pragma once

#include <algorithm>
#include <vector>

namespace quillmet::bench {

// The middle of the measured values (the mean of the two middle ones for an
// even count); -1 when nothing was measured.
inline double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace quillmet::bench
