#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Error.h"
#include "SingleInstance.h"
#include "TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quillmet {
namespace {

TEST(SingleInstance, ASecondLaunchHandsOverToTheFirst) {
    test::TempDir temp;
    const std::filesystem::path folder = temp / "run";
    // A socket file left by a process that ended does not stop the first one.
    ::mkdir(folder.c_str(), 0700);
    test::writeFile(folder / "instance", "");

    SingleInstance first(folder);
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    EXPECT_EQ(test::permissions(folder) & 0777, 0700u);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    // The second launch blocks on its answer: it runs on a thread of its own
    // while this one serves.
    SingleInstance::Role role = SingleInstance::Role::primary;
    QThread* launch = QThread::create([&] {
        SingleInstance second(folder);
        role = second.start(3000);
    });
    launch->start();
    EXPECT_TRUE(activations.wait(3000));
    launch->wait(5000);
    delete launch;
    EXPECT_EQ(role, SingleInstance::Role::handedOver);
    EXPECT_EQ(activations.count(), 1);
}

TEST(SingleInstance, AFolderOpenToOthersIsRefused) {
    test::TempDir temp;
    const std::filesystem::path folder = temp / "shared";
    ::mkdir(folder.c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    SingleInstance instance(folder);
    EXPECT_THROW(instance.start(), Error);
}

// Sets an environment variable for the test's length, or unsets it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Without a private $XDG_RUNTIME_DIR the folder is the user's own, in their
// cache folder: a name another user made first in the temporary folder
// changes nothing.
TEST(SingleInstance, TheRuntimeFolderIsNeverANameOthersCanTake) {
    test::TempDir temp;
    const std::filesystem::path home = temp / "home", shared = temp / "tmp", runtime = temp / "runtime";
    std::filesystem::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    // Another user's, or when not root one open to all: either was refused.
    const std::filesystem::path squatted = shared / ("quillmet-" + std::to_string(::getuid()));
    ::mkdir(squatted.c_str(), 0777);
    ::chmod(squatted.c_str(), 0777);
    if (::geteuid() == 0) ::chown(squatted.c_str(), 65534, 65534);
    std::filesystem::create_directories(runtime);
    ScopedVariable homeVariable("HOME", home.string()), temporary("TMPDIR", shared.string());
    ScopedVariable cache("XDG_CACHE_HOME", std::nullopt);

    struct Case {
        const char* name;
        std::optional<std::string> runtimeDir;
        mode_t runtimeMode;
        std::filesystem::path expected;
    };
    for (const auto& c : {
             Case{"unset", std::nullopt, 0700, home / ".cache/quillmet-runtime"},
             Case{"relative", "run", 0700, home / ".cache/quillmet-runtime"},
             Case{"open to others", runtime.string(), 0755, home / ".cache/quillmet-runtime"},
             Case{"private", runtime.string(), 0700, runtime / "quillmet"},
         }) {
        SCOPED_TRACE(c.name);
        ::chmod(runtime.c_str(), c.runtimeMode);
        ScopedVariable variable("XDG_RUNTIME_DIR", c.runtimeDir);
        std::filesystem::path folder;
        ASSERT_NO_THROW(folder = SingleInstance::runtimeFolder());
        EXPECT_EQ(folder, c.expected);
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, ::getuid());
        SingleInstance instance(folder);
        EXPECT_EQ(instance.start(), SingleInstance::Role::primary);
    }
    // A cache folder made 0700 when it was missing.
    EXPECT_EQ(test::permissions(home / ".cache") & 0777, 0700u);

    // $XDG_CACHE_HOME moves it; a folder there held by another user is refused, not used.
    ScopedVariable unset("XDG_RUNTIME_DIR", std::nullopt);
    ScopedVariable moved("XDG_CACHE_HOME", (temp / "cache").string());
    EXPECT_EQ(SingleInstance::runtimeFolder(), temp / "cache/quillmet-runtime");
    if (::geteuid() == 0) {
        ::chown((temp / "cache/quillmet-runtime").c_str(), 65534, 65534);
        EXPECT_THROW(SingleInstance::runtimeFolder(), Error);
    }
}

} // namespace
} // namespace quillmet
