#include <gtest/gtest.h>

#include "L10n.h"
#include "TempDir.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillmet::test {
namespace {

// Runs the event loop until `done` or `limit` ms.
bool runUntil(const std::function<bool()>& done, int limit = 3000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The names in `folder` that start with `prefix`.
std::vector<std::string> namesStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

TEST(UserDefaults, ValuesKeepTheirTypesInTheFile) {
    TempDir dir;
    const auto file = dir / "defaults.json";
    {
        auto defaults = UserDefaults::atPath(file);
        defaults->setValue("notifyDone", false);
        defaults->setValue("waitSeconds", 15);
        defaults->setValue("ratio", 0.5);
        defaults->setValue("notifyInput", "false");
        defaults->setValue("showUsage.claude", true);
        defaults->setValue("gone", 1);
        defaults->remove("gone");
    } // going away writes what is left
    auto reread = UserDefaults::atPath(file);
    EXPECT_FALSE(reread->isMemoryOnly());
    EXPECT_EQ(reread->file(), file);
    EXPECT_EQ(reread->boolValue("notifyDone"), false);
    EXPECT_EQ(reread->boolValue("showUsage.claude"), true);
    EXPECT_EQ(reread->numberValue("waitSeconds"), 15.0);
    EXPECT_EQ(reread->numberValue("ratio"), 0.5);
    // Text and numbers are not Bools, text is not a number.
    EXPECT_EQ(reread->boolValue("notifyInput"), std::nullopt);
    EXPECT_EQ(reread->boolValue("waitSeconds"), std::nullopt);
    EXPECT_TRUE(reread->boolValue("notifyInput", true));
    EXPECT_EQ(reread->numberValue("notifyInput"), std::nullopt);
    EXPECT_EQ(reread->numberValue("notifyDone"), std::nullopt);
    EXPECT_EQ(reread->stringValue("notifyInput"), "false");
    EXPECT_FALSE(reread->contains("gone"));
    EXPECT_FALSE(reread->contains("missing"));
    EXPECT_EQ(reread->notice(), std::nullopt);
}

TEST(UserDefaults, MemoryOnlyWritesNoFile) {
    auto defaults = UserDefaults::inMemory();
    EXPECT_TRUE(defaults->isMemoryOnly());
    EXPECT_TRUE(defaults->file().empty());
    defaults->setValue("notifyDone", false);
    EXPECT_EQ(defaults->boolValue("notifyDone"), false);
    defaults->flush();
    EXPECT_EQ(defaults->writes(), 0u);
    EXPECT_FALSE(UserDefaults::inMemory()->contains("notifyDone"));
}

// A change is read back at once and reaches the disk a moment later from the
// writer's own thread (the event loop does not run here), many changes in one
// write; quitting writes at once what is still waiting.
TEST(UserDefaults, ChangesAreWrittenSoonTogetherAndOffTheCallersThread) {
    TempDir dir;
    const auto file = dir / "defaults.json";
    auto defaults = UserDefaults::atPath(file);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 100; ++i)
        defaults->setValue("count", i);
    EXPECT_EQ(defaults->numberValue("count"), 100.0);
    if (std::chrono::steady_clock::now() - start < UserDefaults::writeDelay / 2) {
        EXPECT_FALSE(std::filesystem::exists(file)) << "not written while the changes are made";
    }

    // What a kill -9 a moment later would leave on disk (given time for a
    // loaded machine's disk).
    while (readFile(file).find("\"count\": 100") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(readFile(file).find("\"count\": 100"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_LE(defaults->writes(), 2u);
    const uint64_t written = defaults->writes();

    // The same value again writes nothing; a change made just before quitting
    // is on disk once flushed.
    defaults->setValue("count", 100);
    defaults->flush();
    EXPECT_EQ(defaults->writes(), written);
    defaults->setValue("last", "quit");
    defaults->flush();
    EXPECT_EQ(defaults->writes(), written + 1);
    EXPECT_EQ(UserDefaults::atPath(file)->stringValue("last"), QString("quit"));
    EXPECT_TRUE(namesStartingWith(dir.path(), ".defaults.json.tmp").empty()) << "no temporary file left";
}

// What the start may find in the file's place: it never blocks or ends the
// start, reads as empty, and is kept under another name, as it was, with a
// notice; the next change writes a new file beside it.
TEST(UserDefaults, AFileThatCannotBeReadIsSetAsideWithANotice) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
        bool regular;
    };
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    const Case cases[] = {
        {"invalid UTF-8", [](const auto& f) { writeFile(f, "{\"waitSeconds\": 30, \"x\": \"\xff\"}"); },
         "Invalid JSON", true},
        {"1e400", [](const auto& f) { writeFile(f, "{\"waitSeconds\": 1e400}"); }, "Invalid JSON", true},
        {"deep nesting", [&](const auto& f) { writeFile(f, "{\"waitSeconds\": 30, \"x\": " + deep + "}"); },
         "Invalid JSON", true},
        {"not an object", [](const auto& f) { writeFile(f, "[30]"); }, "Not a JSON object", true},
        {"64 GiB",
         [](const auto& f) {
             writeFile(f, "{");
             ASSERT_EQ(::truncate(f.c_str(), 64ll << 30), 0);
         },
         "File too large", true},
        {"FIFO", [](const auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "Not a regular file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "Quillmet.json";
        c.make(file);
        struct stat before {};
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);

        auto defaults = UserDefaults::atPath(file);
        EXPECT_FALSE(defaults->contains("waitSeconds"));
        const auto aside = namesStartingWith(dir.path(), "Quillmet.json.unreadable-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
        struct stat kept {};
        ASSERT_EQ(::lstat((dir / aside[0]).c_str(), &kept), 0);
        EXPECT_EQ(kept.st_ino, before.st_ino) << "the same file, moved";
        EXPECT_EQ(kept.st_size, before.st_size);
        EXPECT_EQ(S_ISREG(kept.st_mode), c.regular);
        EXPECT_EQ(defaults->notice(), file.string() + " couldn't be read (" + c.reason +
                                          "): it was kept as " + aside[0] +
                                          " and the default settings apply.");

        defaults->setValue("waitSeconds", 15);
        defaults->flush();
        EXPECT_EQ(UserDefaults::atPath(file)->numberValue("waitSeconds"), 15.0);
        EXPECT_EQ(namesStartingWith(dir.path(), "Quillmet.json.unreadable-").size(), 1u);
    }
}

TEST(UserDefaults, NothingToKeepIsNotSetAside) {
    TempDir dir;
    for (const char* content : {"", " \n"}) {
        writeFile(dir / "defaults.json", content);
        auto defaults = UserDefaults::atPath(dir / "defaults.json");
        EXPECT_EQ(defaults->notice(), std::nullopt);
        EXPECT_TRUE(namesStartingWith(dir.path(), "defaults.json.unreadable-").empty());
    }
}

// Where the damaged file cannot be moved away, nothing is ever written over it.
TEST(UserDefaults, AFileThatCannotBeSetAsideIsNeverWritten) {
    TempDir dir;
    const auto folder = dir / "config";
    const auto file = folder / "defaults.json";
    writeFile(file, "{damaged");
    // Renaming needs the folder; an immutable folder stops root too.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0;
    if (!immutable) ::chmod(folder.c_str(), 0555);
    const bool blocked = ::access(folder.c_str(), W_OK) != 0 || immutable;
    if (blocked) {
        auto defaults = UserDefaults::atPath(file);
        EXPECT_EQ(defaults->notice(), file.string() + " couldn't be read (Invalid JSON) nor set aside (" +
                                          (immutable ? "Operation not permitted" : "Permission denied") +
                                          "): the default settings apply and changes won't be saved.");
        defaults->setValue("waitSeconds", 15);
        defaults->flush();
        EXPECT_EQ(defaults->writes(), 0u);
    }
    if (immutable) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
    ::chmod(folder.c_str(), 0755);
    if (!blocked) GTEST_SKIP() << "the folder cannot be closed to this user";
    EXPECT_EQ(readFile(file), "{damaged");
}

// A write that fails is told once, leaves the file as it was, and is not tried
// again until the next change; once a write goes through, the notice goes.
TEST(UserDefaults, AFailedWriteIsToldOnce) {
    TempDir dir;
    const auto file = dir / "defaults.json";
    writeFile(file, "{\"waitSeconds\": 30}\n");
    auto defaults = UserDefaults::atPath(file);
    struct {
        int value = 0;
        int count() const { return value; }
        void clear() { value = 0; }
    } notices;
    QObject::connect(defaults.get(), &UserDefaults::noticeChanged, [&notices] { ++notices.value; });

    ::chmod(file.c_str(), 0444);
    defaults->setValue("waitSeconds", 15);
    defaults->flush();
    ASSERT_TRUE(runUntil([&] { return notices.count() == 1; }));
    EXPECT_EQ(defaults->notice(), "Settings couldn't be saved to " + file.string() +
                                      " (Read-only file): they apply until Quillmet quits.");
    EXPECT_EQ(defaults->numberValue("waitSeconds"), 15.0) << "the change applies meanwhile";
    defaults->setValue("waitSeconds", 60);
    defaults->flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(readFile(file), "{\"waitSeconds\": 30}\n");
    EXPECT_EQ(defaults->writes(), 0u);

    // Immutable (when this user may set the flag).
    ::chmod(file.c_str(), 0644);
    const int fd = ::open(file.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
        ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0) {
        defaults->setValue("waitSeconds", 120);
        defaults->flush();
        ASSERT_TRUE(runUntil([&] { return notices.count() == 2; }));
        EXPECT_EQ(defaults->notice(), "Settings couldn't be saved to " + file.string() +
                                          " (File can't be modified): they apply until Quillmet quits.");
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        notices.clear();
    }
    if (fd >= 0) ::close(fd);

    // No room for the new file (a size limit stands in for a full disk).
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 8;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    defaults->setValue("waitSeconds", 300);
    defaults->flush();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(runUntil([&] {
        return defaults->notice() && defaults->notice()->find("(File too large)") != std::string::npos;
    }));
    EXPECT_EQ(readFile(file), "{\"waitSeconds\": 30}\n");
    EXPECT_TRUE(namesStartingWith(dir.path(), ".defaults.json.tmp").empty());

    // Writable again: the next change goes through and the notice goes.
    const int before = notices.count();
    defaults->setValue("waitSeconds", 45);
    defaults->flush();
    ASSERT_TRUE(runUntil([&] { return notices.count() == before + 1; }));
    EXPECT_EQ(defaults->notice(), std::nullopt);
    EXPECT_EQ(UserDefaults::atPath(file)->numberValue("waitSeconds"), 45.0);
}

// In French, and with the file named from the home folder as the user knows it.
TEST(UserDefaults, NoticesInFrench) {
    TempDir home;
    const auto file = home / ".config" / "Quillmet" / "Quillmet.json";
    writeFile(file, "{\"x\": 1e400}");
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);
    L10n::setEnglishForTesting(false);
    auto defaults = UserDefaults::atPath(file);
    const auto aside = namesStartingWith(file.parent_path(), "Quillmet.json.unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(defaults->notice(),
              "~/.config/Quillmet/Quillmet.json n’a pas pu être lu (JSON non valide) : il est "
              "gardé sous le nom " +
                  aside[0] + " et les réglages par défaut s’appliquent.");
    writeFile(file, "{}");
    ::chmod(file.c_str(), 0444);
    auto readOnly = UserDefaults::atPath(file);
    readOnly->setValue("waitSeconds", 15);
    readOnly->flush();
    EXPECT_TRUE(runUntil([&] { return readOnly->notice().has_value(); }));
    EXPECT_EQ(readOnly->notice(),
              "Les réglages n’ont pas pu être enregistrés dans ~/.config/Quillmet/Quillmet.json "
              "(Fichier en lecture seule) : ils valent jusqu’à ce que Quillmet quitte.");
    L10n::setEnglishForTesting(true);
    ::setenv("HOME", savedHome.c_str(), 1);
}

// A settings file linked from elsewhere (a folder of dotfiles) is written
// where it lives; the link stays.
TEST(UserDefaults, ALinkedFileIsWrittenThrough) {
    TempDir dir;
    writeFile(dir / "dotfiles" / "quillmet.json", "{\"waitSeconds\": 30}");
    std::filesystem::create_symlink(dir / "dotfiles" / "quillmet.json", dir / "defaults.json");
    auto defaults = UserDefaults::atPath(dir / "defaults.json");
    EXPECT_EQ(defaults->numberValue("waitSeconds"), 30.0);
    defaults->setValue("waitSeconds", 120);
    defaults->flush();
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "defaults.json"));
    EXPECT_EQ(UserDefaults::atPath(dir / "dotfiles" / "quillmet.json")->numberValue("waitSeconds"), 120.0);
}

} // namespace
} // namespace quillmet::test
