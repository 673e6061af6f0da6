#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include <cstring>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "AppFonts.h"
#include "L10n.h"

namespace {

namespace fs = std::filesystem;

// CTest runs many processes of one test program at once, and the graphical
// effects' shader builder writes its cache (under the application's cache
// folder) in place: a process could read a shader that another is still
// writing. Each process gets an application cache folder of its own, seeded
// from a shared one, and publishes what it built there by renaming, so a
// reader only ever finds whole files. The driver's and Qt's own shader caches
// (the generic cache folder) stay shared and warm.
class EffectCache {
public:
    EffectCache() {
        const fs::path generic =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
        const std::string program = QCoreApplication::applicationName().toStdString();
        if (generic.empty() || program.empty()) return;
        const fs::path root = generic / "quillmet-view-tests";
        shared_ = root / "shared" / program;
        const std::string run = "run-" + std::to_string(::getpid());
        own_ = root / run / program;
        std::error_code error;
        fs::remove_all(root / run, error);
        fs::create_directories(shared_, error);
        fs::copy(shared_, own_, fs::copy_options::recursive, error);
        QCoreApplication::setOrganizationName(QString::fromStdString("quillmet-view-tests/" + run));
    }
    EffectCache(const EffectCache&) = delete;
    EffectCache& operator=(const EffectCache&) = delete;

    ~EffectCache() {
        if (own_.empty()) return;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(own_, error); !error && it != fs::end(it);
             it.increment(error)) {
            if (!it->is_regular_file(error)) continue;
            const fs::path target = shared_ / fs::relative(it->path(), own_, error);
            if (error || fs::exists(target, error)) continue;
            fs::create_directories(target.parent_path(), error);
            const fs::path part = target.string() + ".part" + std::to_string(::getpid());
            if (fs::copy_file(it->path(), part, fs::copy_options::overwrite_existing, error))
                fs::rename(part, target, error);
            if (error) fs::remove(part, error);
        }
        fs::remove_all(own_.parent_path(), error);
    }

private:
    fs::path shared_;
    fs::path own_;
};

} // namespace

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
    const EffectCache cache;
    quillmet::L10n::setEnglishForTesting(true);
    quillmet::AppFonts::load();
    return RUN_ALL_TESTS();
}
