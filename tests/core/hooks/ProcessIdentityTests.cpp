#include "ProcessIdentity.h"
#include "TempDir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace quillmet;
using namespace quillmet::test;

namespace {

TEST(ProcessIdentity, TellsALiveProcessFromAnEndedOne) {
    // A name that looks like the fields after it.
    TempDir folder;
    const auto sleeper = folder / "a) 2 (b";
    std::filesystem::create_symlink("/bin/sleep", sleeper);
    std::string program = sleeper.string(), seconds = "30";
    char* argv[] = {program.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

    const auto alive = ProcessIdentity::of(pid);
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->pid, pid);
    EXPECT_GE(alive->startTime, ProcessIdentity::self().startTime);
    EXPECT_EQ(ProcessIdentity::of(pid), alive) << "the same process, the same identity";

    ::kill(pid, SIGKILL);
    // Ended but not yet waited for: a zombie has ended all the same.
    for (int i = 0; i < 200 && ProcessIdentity::of(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(ProcessIdentity::of(pid));
    ::waitpid(pid, nullptr, 0);
    EXPECT_FALSE(ProcessIdentity::of(pid));
    EXPECT_FALSE(ProcessIdentity::of(0));
    EXPECT_FALSE(ProcessIdentity::of(-1));
}

TEST(ProcessIdentity, TextRoundTripAndRefusedTexts) {
    const ProcessIdentity self = ProcessIdentity::self();
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_GT(self.startTime, 0u);
    EXPECT_EQ(ProcessIdentity::parse(self.text()), self);
    EXPECT_EQ(ProcessIdentity::parse("12 34"), (ProcessIdentity{12, 34}));
    for (const char* text : {"", "12", "12 ", " 12 34", "12 34 ", "12  34", "x 34", "12 3x", "0 34", "-5 34",
                             "12 -34", "99999999999 1"})
        EXPECT_FALSE(ProcessIdentity::parse(text)) << "'" << text << "'";
}

} // namespace
