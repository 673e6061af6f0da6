#include <gtest/gtest.h>

#include "DescriptorLimit.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>

namespace quillmet {
namespace {

TEST(DescriptorLimit, RaisesTheSoftLimitTowardsTheHardOneAndNeverLowersIt) {
    rlimit given{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &given), 0);
    const rlim_t expected = std::min<rlim_t>(given.rlim_max, DescriptorLimit::ceiling);
    rlimit low = given;
    low.rlim_cur = std::min<rlim_t>(given.rlim_max, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(DescriptorLimit::raise(), std::max<rlim_t>(expected, low.rlim_cur));
    EXPECT_EQ(DescriptorLimit::current(), std::max<rlim_t>(expected, low.rlim_cur));
    // Already above what it would choose: kept.
    if (given.rlim_max > DescriptorLimit::ceiling) {
        rlimit high = given;
        high.rlim_cur = DescriptorLimit::ceiling + 1;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &high), 0);
        EXPECT_EQ(DescriptorLimit::raise(), DescriptorLimit::ceiling + 1);
    }
    ::setrlimit(RLIMIT_NOFILE, &given);
}

TEST(DescriptorLimit, TheTableIsGrownAheadWithinTheLimit) {
    DescriptorLimit::raise();
    const uint64_t wanted = std::min<uint64_t>(DescriptorLimit::tableSize, DescriptorLimit::current());
    EXPECT_GE(DescriptorLimit::growTable(), wanted);
    // The duplicate made for it is gone again.
    EXPECT_EQ(::fcntl(static_cast<int>(wanted - 1), F_GETFD), -1);
}

} // namespace
} // namespace quillmet
