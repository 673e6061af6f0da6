#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

#include "AppFonts.h"
#include "L10n.h"

// The view tests run under a QApplication, as the application does: the status
// item and its menu are widgets, which expect one. With the application's fonts.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver is unloaded at exit, which leaves the frames of its own
    // allocations unnamed in leak reports: kept loaded, they can be told
    // apart from ours and suppressed by name.
    for (const char* driver :
         {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
        ::dlopen(driver, RTLD_LAZY | RTLD_GLOBAL | RTLD_NODELETE);
#endif
    QApplication application(argc, argv);
    quillmet::L10n::setEnglishForTesting(true);
    quillmet::AppFonts::load();
    return RUN_ALL_TESTS();
}
