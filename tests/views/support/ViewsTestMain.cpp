#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstring>

#include "AppFonts.h"
#include "L10n.h"

// The view tests run under a QGuiApplication with the application's fonts.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QGuiApplication application(argc, argv);
    quillmet::L10n::setEnglishForTesting(true);
    quillmet::AppFonts::load();
    return RUN_ALL_TESTS();
}
