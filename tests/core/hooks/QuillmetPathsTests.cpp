#include "HookScript.h"
#include "QuillmetPaths.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

using namespace quillmet;
using namespace quillmet::test;

namespace {

TEST(QuillmetPaths, PrepareWritesTheFolderAndItsFiles) {
    TempDir home;
    QuillmetPaths paths(home.path());
    std::string token = paths.prepare(47823);

    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(permissions(paths.root), 0700u);
    EXPECT_EQ(readFile(paths.tokenFile()), token);
    EXPECT_EQ(permissions(paths.tokenFile()), 0600u);
    EXPECT_EQ(readFile(paths.tokenHeaderFile()), "X-Quillmet-Token: " + token + "\n");
    EXPECT_EQ(permissions(paths.tokenHeaderFile()), 0600u);
    EXPECT_EQ(readFile(paths.portFile()), "47823");
    EXPECT_EQ(readFile(paths.hookScript()), HookScript::contents());
    EXPECT_EQ(permissions(paths.hookScript()), 0755u);
    EXPECT_EQ(paths.prepare(47823), token) << "the token survives launches";
}

TEST(QuillmetPaths, TokenReuseRule) {
    const std::string hex64(64, 'c');
    struct Case {
        std::optional<std::string> stored;
        bool reused;
    } cases[] = {
        {hex64 + "\n", true},
        {"  " + std::string(32, 'x') + " \n", true},
        {std::string(31, 'x'), false},
        {"          \n\n", false},
        {std::nullopt, false},
        {std::string(40, 'x') + "\xff", false},
        {std::string(20, 'x') + "\n" + std::string(20, 'y'), false},
    };
    for (const auto& c : cases) {
        TempDir home;
        QuillmetPaths paths(home.path());
        if (c.stored) writeFile(paths.tokenFile(), *c.stored);
        ::chmod(paths.tokenFile().c_str(), 0644);
        std::string token = paths.prepare(47823);
        if (c.reused) {
            EXPECT_EQ(readFile(paths.tokenFile()), *c.stored) << "file left as it was";
            EXPECT_EQ(token.find_first_of(" \n"), std::string::npos);
            EXPECT_GE(token.size(), 32u);
        } else {
            EXPECT_EQ(token.size(), 64u);
            EXPECT_EQ(readFile(paths.tokenFile()), token);
        }
        EXPECT_EQ(permissions(paths.tokenFile()), 0600u);
    }
}

TEST(QuillmetPaths, PermissionsAndRelayAreRestoredAtEveryPreparation) {
    TempDir home;
    QuillmetPaths paths(home.path());
    paths.prepare(47823);
    ::chmod(paths.root.c_str(), 0755);
    writeFile(paths.hookScript(), "#!/bin/bash\necho edited\n");
    ::chmod(paths.hookScript().c_str(), 0644);
    paths.prepare(12345);
    EXPECT_EQ(permissions(paths.root), 0700u);
    EXPECT_EQ(readFile(paths.hookScript()), HookScript::contents());
    EXPECT_EQ(permissions(paths.hookScript()), 0755u);
    EXPECT_EQ(readFile(paths.portFile()), "12345");
}

TEST(QuillmetPaths, PreparationFailureIsThrown) {
    TempDir home;
    writeFile(home / ".quillmet", "a file where the folder should be");
    EXPECT_THROW(QuillmetPaths(home.path()).prepare(47823), std::exception);
}

TEST(QuillmetPaths, RandomTokensDiffer) {
    EXPECT_NE(QuillmetPaths::randomToken(), QuillmetPaths::randomToken());
}

} // namespace
