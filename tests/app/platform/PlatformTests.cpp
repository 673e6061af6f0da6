#include <gtest/gtest.h>

#include "Motion.h"
#include "QuillmetPaths.h"
#include "SessionStore.h"
#include "Snapshot.h"
#include "TempDir.h"
#include "platform/ManualClock.h"
#include "platform/SystemClock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace quillmet::test {
namespace {

// The value is the word right after the first exact match of the flag. That word is taken even
// when it looks like a flag itself, as with `--dark`, and a match in first position counts too, as
// with `--lang`. The joined form `--snapshot=x` is not a match.
TEST(Snapshot, ValueAfterAFlag) {
    using Args = std::vector<std::string>;
    struct Case {
        Args arguments;
        std::string flag;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {{"/app", "--snapshot", "/tmp/a.png"}, "--snapshot", "/tmp/a.png"},
        {{"/app", "--snapshot"}, "--snapshot", std::nullopt},
        {{"/app"}, "--snapshot", std::nullopt},
        {{"/app", "--snapshot", "--dark"}, "--snapshot", "--dark"},
        {{"/app", "--tab", "journal", "--tab", "limits"}, "--tab", "journal"},
        {{"/app", "--snapshot=x"}, "--snapshot", std::nullopt},
        {{"--lang", "fr"}, "--lang", "fr"},
        {{}, "--lang", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Snapshot::value(c.flag, c.arguments), c.value) << c.flag;
    // An empty word after the flag is still a value, so the mode is on; a flag in last place has
    // none, so it is off.
    EXPECT_TRUE(Snapshot::isActive({"/app", "--snapshot", ""}));
    EXPECT_FALSE(Snapshot::isActive({"/app", "--dark", "--snapshot"}));
    // The test process itself was not started in snapshot mode.
    EXPECT_FALSE(Snapshot::isActive());
    EXPECT_FALSE(Snapshot::processArguments().empty());
}

TEST(Motion, SpeedDividesDelays) {
    EXPECT_EQ(Motion::speed, 1.0);
    EXPECT_DOUBLE_EQ(Motion::scaled(1.6), 1.6);
    // A quarter of the speed makes delays four times as long: 1.6 / 0.25 = 6.4.
    Motion::speed = 0.25;
    EXPECT_DOUBLE_EQ(Motion::scaled(1.6), 6.4);
    // The speed is shared by the whole process, so it is put back for the tests that run later.
    Motion::speed = 1.0;
    EXPECT_EQ(Motion::ui.response, 0.35);
    EXPECT_EQ(Motion::value.response, 0.5);
    EXPECT_EQ(Motion::reduced.duration, 0.2);
}

// Runs the event loop until `done` or `limit` ms.
void runUntil(const std::function<bool()>& done, int limit = 2000) {
    QElapsedTimer elapsed;
    elapsed.start();
    // Running out of time is not reported, so callers check the outcome themselves afterwards.
    while (!done() && elapsed.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

TEST(SystemClock, RunsWorkAfterItsDelayOnBothClocks) {
    SystemClock clock;
    for (Clock::Kind kind : {Clock::Kind::monotonic, Clock::Kind::boot}) {
        const auto start = clock.bootTime();
        bool ran = false;
        // The handle has to be held in a variable, since dropping it would cancel the work before
        // it ran.
        auto work = clock.schedule(Clock::seconds(0.05), kind, [&] { ran = true; });
        runUntil([&] { return ran; });
        EXPECT_TRUE(ran);
        // The bound is one millisecond under the 50 ms delay, which leaves room for rounding.
        // There is no upper bound, so a slow machine does not fail the test.
        EXPECT_GE(clock.bootTime() - start, std::chrono::milliseconds(49));
    }
}

TEST(SystemClock, DroppingTheHandleCancels) {
    SystemClock clock;
    for (Clock::Kind kind : {Clock::Kind::monotonic, Clock::Kind::boot}) {
        bool ran = false;
        auto work = clock.schedule(Clock::seconds(0.02), kind, [&] { ran = true; });
        work.reset();
        bool later = false;
        // Due at 100 ms against 20 ms for the cancelled work: once the marker has run, the other
        // has had its chance.
        auto marker = clock.schedule(Clock::seconds(0.1), Clock::Kind::monotonic, [&] { later = true; });
        runUntil([&] { return later; });
        EXPECT_FALSE(ran);
    }
}

TEST(SystemClock, WorkMayDropItsOwnHandle) {
    SystemClock clock;
    for (Clock::Kind kind : {Clock::Kind::monotonic, Clock::Kind::boot}) {
        // Declared before the call so that the callback can reach its own handle; the clock must
        // cope with the handle being destroyed while its work is still running.
        std::unique_ptr<ScheduledWork> work;
        int runs = 0;
        work = clock.schedule(Clock::seconds(0.01), kind, [&] {
            ++runs;
            work.reset();
        });
        runUntil([&] { return runs > 0; });
        QCoreApplication::processEvents();
        // Objects released with `deleteLater` are not destroyed by `processEvents` alone, so their
        // deletion is forced here, inside the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(work, nullptr);
    }
}

// The directory iterator holds a descriptor of its own while it counts. Both counts include it, so
// a comparison between them is still exact.
size_t openDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

// A thousand held countdowns must not take a thousand descriptors: the
// application would run out of them long before its connections do.
TEST(SystemClock, BootWorkSharesOneDescriptorAndRunsByDueTime) {
    SystemClock clock;
    // Scheduled before the baseline count, so that a descriptor opened for the first boot work is
    // already part of it. This work is also the one above the thousand in the count of 1001.
    auto first = clock.schedule(Clock::seconds(0.01), Clock::Kind::boot, [] {});
    const size_t before = openDescriptors();
    std::vector<int> order;
    std::vector<std::unique_ptr<ScheduledWork>> works;
    // One cancelled among them. Each is due after the one scheduled before it
    // whatever time the loop takes on a busy machine: the order is by due time.
    for (int index = 0; index < 1000; ++index) {
        // Delays run from 20 ms for index 0 to 119.9 ms for index 999. The index is captured by
        // value, as the loop variable is gone when the work runs.
        works.push_back(clock.schedule(Clock::seconds(0.02 + index * 0.0001), Clock::Kind::boot,
                                       [&order, index] { order.push_back(index); }));
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(clock.bootWorkCount(), 1001u);
    works[500].reset();
    runUntil([&] { return order.size() == 999; });
    ASSERT_EQ(order.size(), 999u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(std::find(order.begin(), order.end(), 500), order.end());
    // Zero also covers `first`, which was due before the others, and the cancelled work, which
    // must leave nothing in the queue.
    EXPECT_EQ(clock.bootWorkCount(), 0u);

    // A later, earlier and nearer work after the queue emptied: the timer is set
    // again, and brought forward for an earlier one.
    std::vector<std::string> log;
    auto late = clock.schedule(Clock::seconds(0.6), Clock::Kind::boot, [&] { log.push_back("late"); });
    // The nested handle goes into `works` because a local one would be dropped when this callback
    // returns, cancelling its work.
    auto early = clock.schedule(Clock::seconds(0.02), Clock::Kind::boot, [&] {
        log.push_back("early");
        // Work scheduling work from inside the queue's own run.
        works.push_back(
            clock.schedule(Clock::seconds(0.01), Clock::Kind::boot, [&] { log.push_back("nested"); }));
    });
    runUntil([&] { return log.size() == 3; });
    EXPECT_EQ(log, (std::vector<std::string>{"early", "nested", "late"}));
}

// Works are scheduled out of order, at 2, 1 and 3 seconds, and on both kinds of clock, so the log
// shows that due time decides.
TEST(ManualClock, RunsDueWorkInOrderAndMovesTheTime) {
    ManualClock clock;
    const auto start = clock.now();
    std::vector<std::string> log;
    auto b = clock.schedule(Clock::seconds(2), Clock::Kind::boot, [&] { log.push_back("b"); });
    auto a = clock.schedule(Clock::seconds(1), Clock::Kind::monotonic, [&] {
        log.push_back("a");
        // While a work runs, the clock stands at that work's due time, not at the end of the
        // advance.
        EXPECT_EQ(clock.now() - start, std::chrono::seconds(1));
    });
    auto c = clock.schedule(Clock::seconds(3), Clock::Kind::monotonic, [&] { log.push_back("c"); });
    auto cancelled = clock.schedule(Clock::seconds(1), Clock::Kind::boot, [&] { log.push_back("x"); });
    cancelled.reset();
    clock.advance(2.5);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    // After the last due work, at 2 s, the clock still goes on to the full 2.5 s.
    EXPECT_EQ(clock.now() - start, std::chrono::milliseconds(2500));
    // Sleep moves the boot clock, not the monotonic one.
    auto d = clock.schedule(Clock::seconds(10), Clock::Kind::boot, [&] { log.push_back("d"); });
    // The boot clock goes from 2.5 to 62.5 s, past the 12.5 s at which `d` is due. `c` waits for 3
    // s on the monotonic clock, which stays at 2.5 until the next advance brings it exactly there.
    clock.sleepSystem(std::chrono::seconds(60));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d"}));
    clock.advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d", "c"}));
    EXPECT_EQ(clock.scheduledCount(), 0u);
}

class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = std::getenv("XDG_RUNTIME_DIR")) saved_ = value;
    }
    void TearDown() override {
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Empty means the variable was not set, which is different from set to an empty string;
    // TearDown restores either state.
    std::optional<std::string> saved_;
};

TEST_F(EnvironmentTest, EveryDemoJournalLivesInAPrivateFolderOfItsOwn) {
    TempDir dir;
    const auto runtime = dir / "runtime";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    const auto isPrivateFolder = [](const std::filesystem::path& folder) {
        struct stat info {};
        return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0777) == 0700;
    };

    // In the user's private runtime folder, one fresh folder per run: runs side
    // by side never share a journal, nor does one find another's link there.
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const auto first = SessionStore::Environment::demoJournalPath();
    const auto second = SessionStore::Environment::demoJournalPath();
    EXPECT_NE(first.parent_path(), second.parent_path());
    for (const auto& journal : {first, second}) {
        EXPECT_EQ(journal.filename(), "quillmet-demo-journal.jsonl");
        EXPECT_EQ(journal.parent_path().parent_path(), runtime);
        EXPECT_EQ(journal.parent_path().filename().string().rfind("quillmet-demo-", 0), 0u);
        EXPECT_TRUE(isPrivateFolder(journal.parent_path()));
        EXPECT_FALSE(std::filesystem::exists(journal));
    }

    // A folder others may enter, a relative one, or none: a fresh private folder elsewhere.
    ::chmod(runtime.c_str(), 0755);
    for (const char* value : {runtime.c_str(), "relative/dir", static_cast<const char*>(nullptr)}) {
        if (value)
            ::setenv("XDG_RUNTIME_DIR", value, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        const auto fresh = SessionStore::Environment::demoJournalPath();
        EXPECT_EQ(fresh.filename(), "quillmet-demo-journal.jsonl");
        EXPECT_NE(fresh.parent_path().parent_path(), runtime);
        EXPECT_TRUE(isPrivateFolder(fresh.parent_path()));
        std::filesystem::remove_all(fresh.parent_path());
    }

    // No private folder can be made anywhere: a path where nothing can ever be
    // written, rather than a guessable folder someone else could make first.
    const char* temporary = std::getenv("TMPDIR");
    const std::optional<std::string> savedTemporary =
        temporary ? std::optional<std::string>(temporary) : std::nullopt;
    ::setenv("TMPDIR", "/proc", 1);
    EXPECT_EQ(SessionStore::Environment::demoJournalPath(), "/dev/null/quillmet-demo-journal.jsonl");
    if (savedTemporary)
        ::setenv("TMPDIR", savedTemporary->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(EnvironmentTest, SnapshotModeKeepsOffTheUsersDefaultsAndJournal) {
    TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    ::chmod(dir.path().c_str(), 0700);
    const auto snapshot = SessionStore::Environment::standard({"/app", "--snapshot", "/tmp/x.png"});
    EXPECT_TRUE(snapshot.defaults->isMemoryOnly());
    EXPECT_EQ(snapshot.journalPath.parent_path().parent_path(), dir.path());
    EXPECT_EQ(snapshot.journalPath.filename(), "quillmet-demo-journal.jsonl");

    const auto normal = SessionStore::Environment::standard({"/app"});
    EXPECT_FALSE(normal.defaults->isMemoryOnly());
    EXPECT_EQ(normal.journalPath, QuillmetPaths::forCurrentUser().journalFile());

    // The store of snapshot mode saves its counts in memory only.
    SessionStore store(SessionStore::Environment::standard({"/app", "--snapshot", "/tmp/x.png"}));
    store.handle(HookEvent("PermissionRequest", {{"session_id", "s"}}),
                 std::make_shared<HookReply>([](std::string) {}));
    EXPECT_TRUE(store.environment().defaults->contains("dailyStats"));
    EXPECT_TRUE(store.environment().defaults->isMemoryOnly());
}

} // namespace
} // namespace quillmet::test
