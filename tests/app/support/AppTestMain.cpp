#include <gtest/gtest.h>

#include <QCoreApplication>

#include "L10n.h"

// The application's tests run under a Qt application object: timers, queued
// calls and socket notifiers need its event loop.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    // Tests read English texts unless they switch on purpose.
    quillmet::L10n::setEnglishForTesting(true);
    return RUN_ALL_TESTS();
}
