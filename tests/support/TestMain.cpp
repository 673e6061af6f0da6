#include <gtest/gtest.h>

#include "L10n.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests read English texts unless they switch on purpose.
    quillmet::L10n::setEnglishForTesting(true);
    return RUN_ALL_TESTS();
}
