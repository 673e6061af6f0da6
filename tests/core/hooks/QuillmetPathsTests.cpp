#include "Error.h"
#include "ForkedCall.h"
#include "HookScript.h"
#include "L10n.h"
#include "ProcessIdentity.h"
#include "QuillmetPaths.h"
#include "TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <regex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quillmet;
using namespace quillmet::test;

namespace {

TEST(QuillmetPaths, PrepareWritesTheFolderAndItsFiles) {
    TempDir home;
    QuillmetPaths paths(home.path());
    std::string token = paths.prepare();

    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(permissions(paths.root), 0700u);
    EXPECT_EQ(readFile(paths.tokenFile()), token);
    EXPECT_EQ(permissions(paths.tokenFile()), 0600u);
    EXPECT_EQ(readFile(paths.tokenHeaderFile()), "X-Quillmet-Token: " + token + "\n");
    EXPECT_EQ(permissions(paths.tokenHeaderFile()), 0600u);
    EXPECT_FALSE(std::filesystem::exists(paths.portFile())) << "only a listening server writes it";
    EXPECT_EQ(readFile(paths.hookScript()), HookScript::contents());
    EXPECT_EQ(permissions(paths.hookScript()), 0755u);
    EXPECT_EQ(paths.prepare(), token) << "the token survives launches";
}

TEST(QuillmetPaths, ThePortFileNamesThePortAndThisProcessOnceBound) {
    TempDir home;
    QuillmetPaths paths(home.path());
    paths.prepare();
    paths.publishPort(47824);
    const std::string published = readFile(paths.portFile());
    EXPECT_EQ(published, "47824\n" + ProcessIdentity::self().text());
    // The next launch's preparation leaves it to that launch's server: until
    // then relays find this run's file, whose holder they check.
    paths.prepare();
    EXPECT_EQ(readFile(paths.portFile()), published);

    std::filesystem::remove(paths.portFile());
    std::filesystem::create_directory(paths.portFile());
    try {
        paths.publishPort(47823);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find(paths.portFile().string()), std::string::npos)
            << error.what();
    }
}

TEST(QuillmetPaths, TokenReuseRule) {
    const std::string hex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // reused: the token kept, as trimmed; kept: the file left as it was, since
    // the relay reads its first line as the token. Only the form this program
    // writes is reused: 64 lower-case hexadecimal digits.
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> reused;
        bool kept;
    } cases[] = {
        {hex64 + "\n", hex64, true},
        {hex64, hex64, true},
        {"\n" + hex64, hex64, false},
        {" \n\n" + hex64 + "\n", hex64, false},
        {hex64 + "\r\n", hex64, false},
        {"  " + std::string(32, 'x') + " \n", std::nullopt, false},
        {std::string(31, 'x'), std::nullopt, false},
        {hex64.substr(1), std::nullopt, false},
        {hex64 + "0", std::nullopt, false},
        {std::string(64, 'C'), std::nullopt, false},
        {hex64.substr(1) + "g", std::nullopt, false},
        {hex64 + "\n" + hex64, std::nullopt, false},
        // Longer than a request head may be: it could never be sent.
        {std::string(70000, 'a'), std::nullopt, false},
        {"          \n\n", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
        {std::string(63, 'a') + "\xff", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(missing)").substr(0, 200));
        TempDir home;
        QuillmetPaths paths(home.path());
        if (c.stored) writeFile(paths.tokenFile(), *c.stored);
        ::chmod(paths.tokenFile().c_str(), 0644);
        std::string token = paths.prepare();
        if (c.reused) {
            EXPECT_EQ(token, *c.reused);
        } else {
            EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
        }
        EXPECT_EQ(readFile(paths.tokenFile()), c.kept ? *c.stored : token);
        EXPECT_EQ(readFile(paths.tokenHeaderFile()), "X-Quillmet-Token: " + token + "\n");
        EXPECT_EQ(permissions(paths.tokenFile()), 0600u);
    }
}

TEST(QuillmetPaths, PermissionsAndRelayAreRestoredAtEveryPreparation) {
    TempDir home;
    QuillmetPaths paths(home.path());
    paths.prepare();
    ::chmod(paths.root.c_str(), 0755);
    writeFile(paths.hookScript(), "#!/bin/bash\necho edited\n");
    ::chmod(paths.hookScript().c_str(), 0644);
    paths.prepare();
    EXPECT_EQ(permissions(paths.root), 0700u);
    EXPECT_EQ(readFile(paths.hookScript()), HookScript::contents());
    EXPECT_EQ(permissions(paths.hookScript()), 0755u);
}

TEST(QuillmetPaths, PreparationFailureIsThrown) {
    TempDir home;
    writeFile(home / ".quillmet", "a file where the folder should be");
    EXPECT_THROW(QuillmetPaths(home.path()).prepare(), std::exception);
}

// A support folder that cannot be used is named, with the cause and what to
// do, in one language; nothing is written into a folder of another user's.
TEST(QuillmetPathsFolder, FailuresNameTheFolderTheCauseAndWhatToDo) {
    const bool root = ::geteuid() == 0;
    constexpr uid_t otherUser = 65534;
    const passwd* other = ::getpwuid(otherUser);
    const std::string otherName = other ? other->pw_name : std::to_string(otherUser);
    const passwd* self = ::getpwuid(::geteuid());
    const std::string selfName = self ? self->pw_name : std::to_string(::geteuid());
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& home)> make;
        test::ForkedOptions options;
        std::string english;
        std::string french;
        bool needsRoot = false;
    };
    auto failing = [](std::vector<long> calls, int failure) {
        test::ForkedOptions options;
        options.failingCalls = std::move(calls);
        options.failure = failure;
        return options;
    };
    test::ForkedOptions asOther;
    asOther.user = otherUser;
    const std::vector<Case> cases{
        {"a file in its place",
         [](const auto& home) { writeFile(home / ".quillmet", "x"); },
         {},
         "The folder ~/.quillmet can't be used (a file is in its place): move or rename that file, then "
         "restart "
         "Quillmet.",
         "Le dossier ~/.quillmet n’est pas accessible (un fichier porte son nom) : déplacez ou renommez ce "
         "fichier, puis relancez Quillmet."},
        {"owned by another user",
         [&](const auto& home) {
             std::filesystem::create_directories(home / ".quillmet");
             ASSERT_EQ(::chown((home / ".quillmet").c_str(), otherUser, otherUser), 0);
         },
         {},
         "The folder ~/.quillmet can't be used (owned by " + otherName +
             "): give it back to your account (sudo chown -R " + selfName +
             " ~/.quillmet), then restart Quillmet.",
         "Le dossier ~/.quillmet n’est pas accessible (appartient à " + otherName +
             ") : rendez-le à votre compte (sudo chown -R " + selfName +
             " ~/.quillmet), puis relancez Quillmet.",
         true},
        {"a full disk", [](const auto&) {}, failing({SYS_fsync, SYS_fdatasync}, ENOSPC),
         "The folder ~/.quillmet can't be used (no space left on the disk): free some space, then restart "
         "Quillmet.",
         "Le dossier ~/.quillmet n’est pas accessible (plus de place sur le disque) : libérez de la place, "
         "puis "
         "relancez Quillmet."},
        {"a read-only disk",
         [](const auto& home) { std::filesystem::create_directories(home / ".quillmet"); },
         failing({SYS_chmod, SYS_fchmodat, SYS_mkdir, SYS_mkdirat}, EROFS),
         "The folder ~/.quillmet can't be used (the disk is read-only): make that disk writable, then "
         "restart "
         "Quillmet.",
         "Le dossier ~/.quillmet n’est pas accessible (disque en lecture seule) : rendez ce disque "
         "inscriptible, "
         "puis relancez Quillmet."},
        // The home folder is root's: its user cannot make the folder there.
        {"a home folder its user cannot write", [](const auto& home) { ::chmod(home.c_str(), 0755); },
         asOther,
         "The folder ~/.quillmet can't be used (permission denied): check the permissions of your home "
         "folder "
         "and of ~/.quillmet, then restart Quillmet.",
         "Le dossier ~/.quillmet n’est pas accessible (permission refusée) : vérifiez les droits de votre "
         "dossier "
         "personnel et de ~/.quillmet, puis relancez Quillmet.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        for (bool english : {true, false}) {
            TempDir home;
            c.make(home.path());
            L10n::setEnglishForTesting(english);
            const QuillmetPaths paths(home.path());
            const auto said = test::runForked([&] { return paths.prepare(); }, c.options);
            L10n::setEnglishForTesting(true);
            EXPECT_FALSE(said.failed);
            EXPECT_EQ(said.text, english ? c.english : c.french);
            EXPECT_FALSE(std::filesystem::exists(paths.tokenFile()));
        }
    }
}

TEST(QuillmetPaths, PathsAreShownFromTheHomeFolder) {
    const QuillmetPaths paths(std::filesystem::path("/home/ada"));
    EXPECT_EQ(paths.shown(paths.root), "~/.quillmet");
    EXPECT_EQ(paths.shown(paths.backups()), "~/.quillmet/backups");
    EXPECT_EQ(paths.shown("/srv/elsewhere"), "/srv/elsewhere");
    EXPECT_EQ(paths.shown("/home/adam/.quillmet"), "/home/adam/.quillmet");
}

TEST(QuillmetPaths, RandomTokensDiffer) {
    EXPECT_NE(QuillmetPaths::randomToken(), QuillmetPaths::randomToken());
}

} // namespace
