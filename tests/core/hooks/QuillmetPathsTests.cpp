#include "Error.h"
#include "HookScript.h"
#include "ProcessIdentity.h"
#include "QuillmetPaths.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sys/stat.h>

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

TEST(QuillmetPaths, RandomTokensDiffer) {
    EXPECT_NE(QuillmetPaths::randomToken(), QuillmetPaths::randomToken());
}

} // namespace
