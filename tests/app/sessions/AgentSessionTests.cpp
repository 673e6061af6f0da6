/*
 * Table-driven checks of the texts a session shows: its project name, its shortened folder, its
 * terminal, and the label and rank of its state. Each case sets just the optional fields it needs
 * and compares the string that comes back. The language is a process-wide setting in L10n, so a
 * test that turns it to French turns it back to English before it ends, or later tests would read
 * French labels.
 */
#include <gtest/gtest.h>

#include "AgentSession.h"
#include "L10n.h"

namespace quillmet {
namespace {

// An absent folder and an empty one are different inputs, so cwd stays optional all the way
// through.
AgentSession withFolder(std::optional<std::string> cwd, std::string id = "abc") {
    AgentSession session(std::move(id), AgentSession::Date{});
    session.cwd = std::move(cwd);
    return session;
}

TEST(AgentSession, ProjectName) {
    struct Case {
        std::optional<std::string> cwd;
        std::string id;
        std::string name;
    };
    // Without a folder the name falls back to six characters of the id, counted as characters and
    // not as bytes: seven two-byte é give six whole ones. An empty folder is still a folder and
    // gives an empty name, not the fallback. A trailing slash is dropped, but a path of slashes
    // alone gives "/".
    const Case cases[] = {
        {std::nullopt, "abc", "Session abc"},
        {std::nullopt, "0123456789abcdef0123456789abcdef0123", "Session 012345"},
        {std::nullopt, "ééééééé", "Session éééééé"},
        {"/Users/ana/dev/shop/", "x", "shop"},
        {"/Users/ana/dev/shop", "x", "shop"},
        {"/", "x", "/"},
        {"//", "x", "/"},
        {"", "x", ""},
        {"shop", "x", "shop"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withFolder(c.cwd, c.id).projectName(), c.name) << c.id;
}

TEST(AgentSession, ShortPathReplacesOnlyTheWholeHomeFolder) {
    struct Case {
        std::string home;
        std::string cwd;
        std::string expected;
    };
    // The match has to end at a path component: /home/ana is a text prefix of /home/anabel/x, yet
    // that path stays whole. A trailing slash on the home folder makes no difference, and an empty
    // home replaces nothing.
    const Case cases[] = {
        {"/Users/ana", "/Users/ana", "~"},
        {"/Users/ana", "/Users/ana/dev/shop", "~/dev/shop"},
        {"/Users/ana/", "/Users/ana/dev", "~/dev"},
        {"/Users/ana", "/tmp/x", "/tmp/x"},
        {"/home/ana", "/home/anabel/x", "/home/anabel/x"},
        {"", "/home/ana", "/home/ana"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withFolder(c.cwd).shortPath(c.home), c.expected) << c.home << " " << c.cwd;
    EXPECT_EQ(withFolder(std::nullopt).shortPath("/Users/ana"), std::nullopt);
    EXPECT_EQ(withFolder(std::nullopt).shortPath(), std::nullopt);
}

TEST(AgentSession, TerminalName) {
    struct Case {
        std::optional<std::string> program;
        std::optional<std::string> bundle;
        std::string name;
    };
    // The program is looked at first. For vscode the bundle id then tells Cursor from VS Code,
    // while tmux keeps its own name whatever the bundle says. The bundle decides alone when the
    // program is absent; an empty program counts as present and stays empty.
    const Case cases[] = {
        {"Apple_Terminal", "com.todesktop.x", "Terminal"},
        {"iTerm.app", std::nullopt, "iTerm"},
        {"vscode", "com.todesktop.230313mzl4w4u92", "Cursor"},
        {"vscode", "com.microsoft.VSCode", "VS Code"},
        {"vscode", std::nullopt, "VS Code"},
        {"WarpTerminal", std::nullopt, "Warp"},
        {"ghostty", std::nullopt, "Ghostty"},
        {"tmux", "com.anthropic.claude", "tmux"},
        {"", std::nullopt, ""},
        {std::nullopt, std::nullopt, "Terminal"},
        {std::nullopt, "com.anthropic.claudefordesktop", "Claude app"},
        {std::nullopt, "com.Anthropic.x", "Terminal"},
    };
    for (const Case& c : cases) {
        AgentSession session("s", AgentSession::Date{});
        session.termProgram = c.program;
        session.termBundleID = c.bundle;
        EXPECT_EQ(session.terminalName(), c.name) << c.program.value_or("-") << " " << c.bundle.value_or("-");
    }
    L10n::setEnglishForTesting(false);
    AgentSession app("s", AgentSession::Date{});
    app.termBundleID = "com.anthropic.claudefordesktop";
    EXPECT_EQ(app.terminalName(), "App Claude");
    L10n::setEnglishForTesting(true);
}

TEST(AgentState, LabelsAndRanks) {
    EXPECT_EQ(agentStateLabel(AgentState::working), "Working");
    EXPECT_EQ(agentStateLabel(AgentState::waitingPermission), "Waiting for your permission");
    EXPECT_EQ(agentStateLabel(AgentState::waitingInput), "Waiting for your reply");
    EXPECT_EQ(agentStateLabel(AgentState::idle), "Ready");
    EXPECT_EQ(agentStateLabel(AgentState::done), "Done");
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(agentStateLabel(AgentState::working), "Travaille");
    EXPECT_EQ(agentStateLabel(AgentState::waitingPermission), "Attend ta permission");
    EXPECT_EQ(agentStateLabel(AgentState::waitingInput), "Attend ta réponse");
    EXPECT_EQ(agentStateLabel(AgentState::idle), "Prêt");
    EXPECT_EQ(agentStateLabel(AgentState::done), "Fini");
    L10n::setEnglishForTesting(true);
    // A lower rank comes first: the waits on the user, then work, then finished turns, then idle
    // sessions.
    EXPECT_LT(agentStateRank(AgentState::waitingPermission), agentStateRank(AgentState::waitingInput));
    EXPECT_LT(agentStateRank(AgentState::waitingInput), agentStateRank(AgentState::working));
    EXPECT_LT(agentStateRank(AgentState::working), agentStateRank(AgentState::done));
    EXPECT_LT(agentStateRank(AgentState::done), agentStateRank(AgentState::idle));
}

} // namespace
} // namespace quillmet
