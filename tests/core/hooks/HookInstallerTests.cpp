#include "HookInstaller.h"

#include "ForkedCall.h"
#include "L10n.h"
#include "TempDir.h"

#include "Text.h"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sys/syscall.h>

using nlohmann::json;
using quillmet::HookInstaller;
using quillmet::QuillmetPaths;
using quillmet::test::permissions;
using quillmet::test::readFile;
using quillmet::test::TempDir;
using quillmet::test::writeFile;
namespace fs = std::filesystem;

using Agent = HookInstaller::Agent;

namespace {

// Returns a sorted list, and an empty one when the folder is missing, because the error-code form
// of the iterator then compares equal to the end instead of throwing.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        files.push_back(item.path());
    // Directory order is unspecified, and callers index the result, for example expecting the
    // claude backup at 0 and the codex one at 1.
    std::sort(files.begin(), files.end());
    return files;
}

// Builds the exact group the installer is expected to write. With no matcher the key is absent
// rather than null, so Stop with timeout 5 gives {"hooks": [{"type": "command", "command": ...,
// "timeout": 5}]} and nothing more.
json ourGroup(const std::string& command, int timeout, std::optional<std::string> matcher) {
    json group{{"hooks", json::array({{{"type", "command"}, {"command", command}, {"timeout", timeout}}})}};
    if (matcher) group["matcher"] = *matcher;
    return group;
}

// Counts groups, not entries: a group holding two of our entries adds one. Values in the list that
// are not objects are skipped, since contains returns false for them.
size_t ownGroupCount(const json& groups) {
    return std::count_if(groups.begin(), groups.end(), [](const json& group) {
        return group.contains("hooks") &&
               std::any_of(group["hooks"].begin(), group["hooks"].end(), HookInstaller::isOwnEntry);
    });
}

// Gives each test its own temporary home, so files from one test cannot be seen by another.
// Members initialise in declaration order and each is built from the one before, so dir, home and
// paths must stay in this order.
class HookInstallerTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path home = dir / "home";
    QuillmetPaths paths{home};

    // Passes the environment explicitly, so a test chooses variables through the map and does not
    // need setenv. The settings path is left unset, which lets the variables or the default decide
    // it.
    HookInstaller installer(Agent agent, std::map<std::string, std::string> variables = {}) const {
        return HookInstaller(agent, std::nullopt, paths, {home, std::move(variables)});
    }
    fs::path claudeSettings() const { return home / ".claude" / "settings.json"; }
    static json readJson(const fs::path& path) { return json::parse(readFile(path)); }
};

// --- agents, tables, commands ----------------------------------------------------

TEST(HookInstallerAgent, TextsAndNames) {
    EXPECT_EQ(HookInstaller::agentText(Agent::claude), "claude");
    EXPECT_EQ(HookInstaller::agentText(Agent::codex), "codex");
    EXPECT_EQ(HookInstaller::displayName(Agent::claude), "Claude Code");
    EXPECT_EQ(HookInstaller::displayName(Agent::codex), "Codex");
    EXPECT_EQ(HookInstaller::agentFromText("claude"), Agent::claude);
    EXPECT_EQ(HookInstaller::agentFromText("codex"), Agent::codex);
    // Matching is exact: a capital letter, a trailing space, an unknown agent and an empty text
    // all give no agent.
    for (const char* other : {"", "Claude", "cursor", "claude "})
        EXPECT_FALSE(HookInstaller::agentFromText(other));
}

// Comparing whole vectors pins the order of the events as well as their names, matchers and
// timeouts.
TEST(HookInstallerAgent, EventTablesAreWhatTheAgentsAreGiven) {
    using E = HookInstaller::Event;
    // A row is name, matcher and timeout. Events about tools carry the matcher "*", the others
    // have none, and PermissionRequest gets 900 where the rest get 5.
    std::vector<E> claude{{"SessionStart", std::nullopt, 5},
                          {"SessionEnd", std::nullopt, 5},
                          {"UserPromptSubmit", std::nullopt, 5},
                          {"PreToolUse", "*", 5},
                          {"PostToolUse", "*", 5},
                          {"PostToolUseFailure", "*", 5},
                          {"PermissionRequest", "*", 900},
                          {"Notification", std::nullopt, 5},
                          {"Stop", std::nullopt, 5}};
    // Codex differs in more than length: it has no PostToolUseFailure or Notification, its matcher
    // is ".*" instead of "*", SessionEnd gets 1 and PermissionRequest 600.
    std::vector<E> codex{{"SessionStart", std::nullopt, 5},
                         {"SessionEnd", std::nullopt, 1},
                         {"UserPromptSubmit", std::nullopt, 5},
                         {"PreToolUse", ".*", 5},
                         {"PostToolUse", ".*", 5},
                         {"PermissionRequest", ".*", 600},
                         {"Stop", std::nullopt, 5}};
    EXPECT_EQ(HookInstaller::claudeEvents(), claude);
    EXPECT_EQ(HookInstaller::codexEvents(), codex);
}

// The order of precedence is a path given to the constructor, then the agent's own variable, then
// the default under home. A variable that is set but empty counts as unset.
TEST_F(HookInstallerTest, SettingsFileFollowsTheEnvironment) {
    struct Case {
        const char* name;
        Agent agent;
        std::map<std::string, std::string> variables;
        std::optional<fs::path> given;
        fs::path expected;
    };
    const fs::path elsewhere = dir / "elsewhere";
    // The two variables mean different things: QUILLMET_CLAUDE_SETTINGS names the file itself and
    // is taken literally, so "~/team.json" keeps its tilde, while CODEX_HOME names a folder to
    // which hooks.json is added, so "/opt/codex" gives "/opt/codex/hooks.json".
    std::vector<Case> cases{
        {"claude default", Agent::claude, {}, std::nullopt, home / ".claude/settings.json"},
        {"claude variable",
         Agent::claude,
         {{"QUILLMET_CLAUDE_SETTINGS", "~/team.json"}},
         std::nullopt,
         "~/team.json"},
        {"claude empty variable",
         Agent::claude,
         {{"QUILLMET_CLAUDE_SETTINGS", ""}},
         std::nullopt,
         home / ".claude/settings.json"},
        {"claude given beats variable",
         Agent::claude,
         {{"QUILLMET_CLAUDE_SETTINGS", "/x.json"}},
         elsewhere,
         elsewhere},
        {"claude ignores CODEX_HOME",
         Agent::claude,
         {{"CODEX_HOME", "/codex"}},
         std::nullopt,
         home / ".claude/settings.json"},
        {"codex default", Agent::codex, {}, std::nullopt, home / ".codex/hooks.json"},
        {"codex home", Agent::codex, {{"CODEX_HOME", "/opt/codex"}}, std::nullopt, "/opt/codex/hooks.json"},
        {"codex empty home", Agent::codex, {{"CODEX_HOME", ""}}, std::nullopt, home / ".codex/hooks.json"},
        {"codex given", Agent::codex, {{"CODEX_HOME", "/opt/codex"}}, elsewhere, elsewhere},
    };
    for (const auto& c : cases) {
        HookInstaller installer(c.agent, c.given, paths, {home, c.variables});
        EXPECT_EQ(installer.settingsURL(), c.expected) << c.name;
        // The relay script and the backups stay under the home folder even when the settings file
        // lives elsewhere.
        EXPECT_EQ(installer.hookScript(), home / ".quillmet/hook.sh") << c.name;
        EXPECT_EQ(installer.backupDir(), home / ".quillmet/backups") << c.name;
    }
}

TEST_F(HookInstallerTest, CurrentEnvironmentIsReadOnce) {
    ::setenv("CODEX_HOME", (dir / "live codex").c_str(), 1);
    ::unsetenv("QUILLMET_CLAUDE_SETTINGS");
    // Built without an environment argument, so it takes the process's own. It has to be
    // constructed while CODEX_HOME is still set.
    HookInstaller codex(Agent::codex, std::nullopt, paths);
    auto environment = HookInstaller::Environment::current();
    ::unsetenv("CODEX_HOME");
    // CODEX_HOME is already unset here, so the path can be right only if the installer kept what
    // it read at construction.
    EXPECT_EQ(codex.settingsURL(), dir / "live codex/hooks.json");
    // The map holds set variables only: QUILLMET_CLAUDE_SETTINGS was unset beforehand and must
    // have no entry, not an empty one.
    EXPECT_EQ(environment.variables,
              (std::map<std::string, std::string>{{"CODEX_HOME", dir / "live codex"}}));
    EXPECT_EQ(environment.home, QuillmetPaths::homeFolder());
}

// The relay path is wrapped in single quotes. Claude's command ends with the event, while Codex's
// adds a second argument, codex, which tells the two apart.
TEST_F(HookInstallerTest, CommandsNameTheRelay) {
    const std::string relay = (home / ".quillmet/hook.sh").string();
    EXPECT_EQ(installer(Agent::claude).command("PreToolUse"), "'" + relay + "' PreToolUse");
    EXPECT_EQ(installer(Agent::codex).command("PreToolUse"), "'" + relay + "' PreToolUse codex");
}

// The command runs through the agent's shell: whatever the home folder is called,
// the relay gets exactly the event (and agent) as its arguments.
TEST_F(HookInstallerTest, CommandSurvivesTheShellForAnyHomeFolder) {
    const fs::path output = dir / "arguments.txt";
    ::setenv("QUILLMET_TEST_OUTPUT", output.c_str(), 1);
    // The names cover what breaks naive quoting: spaces, single quotes that would end a quoted
    // string, command substitution in both forms, a semicolon, a backslash and double quotes.
    for (const char* name : {"plain", "with space", "Jo O'Neil", "it''s", "$(touch pwned) `id` ;x",
                             "x'$(touch pwned)'y", "a\\b \"q\""}) {
        fs::path userHome = dir / "homes" / name;
        QuillmetPaths userPaths(userHome);
        // The relay written here prints each argument on its own line, so an argument split or
        // joined by the shell changes the output file.
        writeFile(userPaths.hookScript(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QUILLMET_TEST_OUTPUT\"\n");
        fs::permissions(userPaths.hookScript(), fs::perms::owner_all);
        for (Agent agent : {Agent::claude, Agent::codex}) {
            HookInstaller installer(agent, std::nullopt, userPaths, {userHome, {}});
            std::string command = installer.command("PermissionRequest");
            // Quoting a home folder with an apostrophe cuts the path into pieces, but the marker
            // must remain one unbroken substring of the command.
            EXPECT_NE(command.find(HookInstaller::marker), std::string::npos) << name;
            // Without this, a command that never reached the relay could pass on the output left
            // by the run before it.
            fs::remove(output);
            // The shell first moves into the temporary folder, so a substitution that did run
            // would create pwned there, where the check after the loops looks for it.
            ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && " + command).c_str()), 0) << command;
            EXPECT_EQ(readFile(output),
                      agent == Agent::claude ? "PermissionRequest\n" : "PermissionRequest\ncodex\n")
                << command;
        }
    }
    // Covers every name and both agents at once: the file exists if any of the commands let the
    // shell evaluate part of a folder name.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    ::unsetenv("QUILLMET_TEST_OUTPUT");
}

// --- pure edits --------------------------------------------------------------------

const std::string ours = "'/h/.quillmet/hook.sh' Stop";
// An entry of ours from another home folder and for an event named in neither table, used to check
// that leftovers are found by their command and not by event or exact path.
const std::string stale = "'/old/.quillmet/hook.sh' Gone";

// One row for the tests of the pure edits: the settings passed in and the whole document expected
// back.
struct EditCase {
    const char* name;
    json settings;
    json expected;
};
// Found by googletest through argument-dependent lookup, so it must stay in the same namespace as
// EditCase. A failure then prints the case name instead of a dump of the object.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class RemovedCases : public ::testing::TestWithParam<EditCase> {};

// Compares the whole result, so an edit that drops or reorders something belonging to the user
// fails as well as one that leaves an entry of ours.
TEST_P(RemovedCases, KeepsEverythingButOurEntries) {
    EXPECT_EQ(HookInstaller::removed(GetParam().settings), GetParam().expected) << GetParam().name;
}

// An entry whose command does not mention the relay, so no edit may remove or change it.
const json userEntry{{"type", "command"}, {"command", "notify-send done"}, {"timeout", 3}};

// Removal works upwards: with only our entry under Stop, the entry goes, its group is left with an
// empty hooks list and goes, then Stop goes, then hooks itself. Lists that were already empty
// vanish the same way, even in a group with a matcher, but a group with no hooks key stays. An
// entry is ours when its command is a string containing "/.quillmet/hook.sh", so a user's own call
// of the relay is removed too. Values of an unexpected type are kept, and lists are edited around
// them.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemovedCases,
    ::testing::Values(
        EditCase{"empty settings", json::object(), json::object()},
        EditCase{"only ours: hooks goes, other keys stay",
                 {{"model", "opus"},
                  {"env", {{"A", "1"}}},
                  {"hooks", {{"Stop", {ourGroup(ours, 5, std::nullopt)}}}}},
                 {{"model", "opus"}, {"env", {{"A", "1"}}}}},
        EditCase{
            "user entry beside ours keeps its group, matcher and keys",
            {{"hooks",
              {{"PreToolUse",
                {{{"matcher", "Bash"},
                  {"extra", true},
                  {"hooks", {userEntry, {{"type", "command"}, {"command", ours}}}}}}}}}},
            {{"hooks", {{"PreToolUse", {{{"matcher", "Bash"}, {"extra", true}, {"hooks", {userEntry}}}}}}}}},
        EditCase{"a user's command naming the relay counts as ours",
                 {{"hooks", {{"Stop", {{{"hooks", {{{"command", "bash ~/.quillmet/hook.sh --mine"}}}}}}}}}},
                 json::object()},
        EditCase{"entries that are never ours",
                 {{"hooks",
                   {{"Stop",
                     {{{"hooks",
                        {json::object(),
                         {{"command", 12}},
                         {{"type", "command"}},
                         {{"cmd", "/.quillmet/hook.sh"}},
                         {{"command", "/quillmet/hook.sh"}}}}}}}}}},
                 {{"hooks",
                   {{"Stop",
                     {{{"hooks",
                        {json::object(),
                         {{"command", 12}},
                         {{"type", "command"}},
                         {{"cmd", "/.quillmet/hook.sh"}},
                         {{"command", "/quillmet/hook.sh"}}}}}}}}}}},
        EditCase{"stale entries under any event go",
                 {{"hooks", {{"Gone", {ourGroup(stale, 5, "*")}}, {"Stop", {{{"hooks", {userEntry}}}}}}}},
                 {{"hooks", {{"Stop", {{{"hooks", {userEntry}}}}}}}}},
        EditCase{"empty lists and groups disappear",
                 {{"hooks", {{"A", json::array()}, {"B", {{{"hooks", json::array()}, {"matcher", "*"}}}}}},
                  {"x", 1}},
                 {{"x", 1}}},
        EditCase{"empty group object stays",
                 {{"hooks", {{"A", {json::object()}}}}},
                 {{"hooks", {{"A", {json::object()}}}}}},
        EditCase{"hooks that is not an object is left alone",
                 {{"hooks", "off"}, {"x", 1}},
                 {{"hooks", "off"}, {"x", 1}}},
        EditCase{"an event value that is not a list is left alone",
                 {{"hooks", {{"Stop", "x"}, {"A", 3}}}},
                 {{"hooks", {{"Stop", "x"}, {"A", 3}}}}},
        EditCase{
            "lists holding other values are edited around them",
            {{"hooks", {{"Stop", {"junk", ourGroup(ours, 5, std::nullopt), {{"hooks", {userEntry}}}, 7}}}}},
            {{"hooks", {{"Stop", {"junk", {{"hooks", {userEntry}}}, 7}}}}}},
        EditCase{"group hooks holding other values",
                 {{"hooks", {{"Stop", {{{"hooks", {"junk", {{"command", ours}}}}}}}}}},
                 {{"hooks", {{"Stop", {{{"hooks", {"junk"}}}}}}}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Two events that differ in matcher and timeout, which is enough to catch a merge that mixes up
// the rows and keeps the expected documents short.
const std::vector<HookInstaller::Event> smallTable{{"Stop", std::nullopt, 5}, {"PreToolUse", "*", 900}};
// merged receives the command as a callback from event name to text, so it can be tested with a
// fixed path and no installer.
std::string smallCommand(const std::string& event) {
    return "'/h/.quillmet/hook.sh' " + event;
}

class MergedCases : public ::testing::TestWithParam<EditCase> {};

// merged first strips our entries as removed does, then appends one new group for each event in
// the table. Stripping first is what keeps repeated installs from piling up.
TEST_P(MergedCases, AppendsOneFreshGroupPerEvent) {
    EXPECT_EQ(HookInstaller::merged(GetParam().settings, smallCommand, smallTable), GetParam().expected)
        << GetParam().name;
}

// The expected groups for the two rows of smallTable, built from the same texts that smallCommand
// returns.
const json ourStop = ourGroup("'/h/.quillmet/hook.sh' Stop", 5, std::nullopt);
const json ourPre = ourGroup("'/h/.quillmet/hook.sh' PreToolUse", 900, "*");

// Our group goes after the user's in each list, and stale entries disappear even under events the
// table lacks, such as Gone. Unlike removal, merging replaces a hooks value or event value of the
// wrong type, because there is nowhere to add a group otherwise. Test names are built from the
// index, as in case0, since googletest does not accept the spaces and punctuation of the case
// names.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergedCases,
    ::testing::Values(
        EditCase{"empty", json::object(), {{"hooks", {{"Stop", {ourStop}}, {"PreToolUse", {ourPre}}}}}},
        EditCase{"user groups first, ours refreshed after them",
                 {{"hooks",
                   {{"PreToolUse",
                     {{{"matcher", "Bash"},
                       {"hooks", {userEntry, {{"command", "'/old/.quillmet/hook.sh' PreToolUse"}}}}}}},
                    {"Other", {{{"hooks", {userEntry}}}}}}},
                  {"theme", "dark"}},
                 {{"hooks",
                   {{"PreToolUse", {{{"matcher", "Bash"}, {"hooks", {userEntry}}}, ourPre}},
                    {"Stop", {ourStop}},
                    {"Other", {{{"hooks", {userEntry}}}}}}},
                  {"theme", "dark"}}},
        EditCase{
            "already installed stays one group per event",
            {{"hooks", {{"Stop", {ourStop}}, {"PreToolUse", {ourPre}}, {"Gone", {ourGroup(stale, 5, "*")}}}}},
            {{"hooks", {{"Stop", {ourStop}}, {"PreToolUse", {ourPre}}}}}},
        EditCase{"hooks of another type is replaced",
                 {{"hooks", "off"}},
                 {{"hooks", {{"Stop", {ourStop}}, {"PreToolUse", {ourPre}}}}}},
        EditCase{"an event value of another type is replaced",
                 {{"hooks", {{"Stop", "x"}}}},
                 {{"hooks", {{"Stop", {ourStop}}, {"PreToolUse", {ourPre}}}}}},
        EditCase{
            "other values in a list keep the user's groups",
            {{"hooks", {{"Stop", {"junk", {{"hooks", {userEntry}}}}}}}},
            {{"hooks", {{"Stop", {"junk", {{"hooks", {userEntry}}}, ourStop}}, {"PreToolUse", {ourPre}}}}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(HookInstallerEdits, IsInstalledNeedsEveryEvent) {
    // The user's group comes before ours under PreToolUse, so the search has to look past the
    // first group of a list.
    json full{{"hooks", {{"Stop", {ourStop}}, {"PreToolUse", {{{"hooks", {userEntry}}}, ourPre}}}}};
    EXPECT_TRUE(HookInstaller::isInstalled(full, smallTable));
    // With no events required, a hooks object is enough. The next check shows that the object
    // itself is still required, even for an empty table.
    EXPECT_TRUE(HookInstaller::isInstalled(full, {}));
    EXPECT_FALSE(HookInstaller::isInstalled(json::object(), {}));
    struct Case {
        const char* name;
        json settings;
    };
    // Each row has at most one fault, and Stop is in order wherever hooks is an object, so a check
    // that stops after the first event would wrongly pass. In the last row the inner braces make
    // hooks an object, {"command": ...}, and not a list, so our command in it does not count.
    for (const auto& c : std::vector<Case>{
             {"no hooks", {{"x", 1}}},
             {"hooks not an object", {{"hooks", json::array()}}},
             {"event missing", {{"hooks", {{"Stop", {ourStop}}}}}},
             {"event empty", {{"hooks", {{"Stop", {ourStop}}, {"PreToolUse", json::array()}}}}},
             {"event not a list", {{"hooks", {{"Stop", {ourStop}}, {"PreToolUse", ourPre}}}}},
             {"only user groups",
              {{"hooks", {{"Stop", {ourStop}}, {"PreToolUse", {{{"hooks", {userEntry}}}}}}}}},
             {"ours in a group whose hooks is not a list",
              {{"hooks", {{"Stop", {ourStop}}, {"PreToolUse", {{{"hooks", {{"command", ours}}}}}}}}}},
         }) {
        EXPECT_FALSE(HookInstaller::isInstalled(c.settings, smallTable)) << c.name;
    }
}

// Fixes the byte format of the written files: keys sorted at every level, two spaces of
// indentation, "/" and "é" unescaped, and no newline at the end.
TEST(HookInstallerEdits, SerialisedSortedPrettyWithSlashesAsIs) {
    json settings = json::parse(R"({"z": 1, "a": {"y": "x/y", "b": [2.5, "é"]}})");
    EXPECT_EQ(HookInstaller::serialized(settings), "{\n"
                                                   "  \"a\": {\n"
                                                   "    \"b\": [\n"
                                                   "      2.5,\n"
                                                   "      \"é\"\n"
                                                   "    ],\n"
                                                   "    \"y\": \"x/y\"\n"
                                                   "  },\n"
                                                   "  \"z\": 1\n"
                                                   "}");
}

// --- the settings file -------------------------------------------------------------

void expectOurGroups(const json& settings, const HookInstaller& installer) {
    // Needed before the lookups below, because operator[] on a const json requires the key to
    // exist. A failed ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_TRUE(settings.contains("hooks"));
    for (const auto& event : installer.events()) {
        const json& groups = settings["hooks"][event.name];
        // Exactly one group may be ours, and the next check requires it to be the last in the
        // list, with the command, timeout and matcher from the installer's own table.
        ASSERT_EQ(ownGroupCount(groups), 1u) << event.name;
        EXPECT_EQ(groups.back(), ourGroup(installer.command(event.name), event.timeout, event.matcher))
            << event.name;
    }
}

TEST_F(HookInstallerTest, InstallIntoMissingFileTakesNoBackup) {
    struct Case {
        const char* name;
        Agent agent;
        std::map<std::string, std::string> variables;
        fs::path expected;
    };
    // The last row points CODEX_HOME at a path two levels deep that does not exist yet, so install
    // has to create every missing folder on the way.
    for (const auto& c : std::vector<Case>{
             {"claude", Agent::claude, {}, home / ".claude/settings.json"},
             {"codex", Agent::codex, {}, home / ".codex/hooks.json"},
             {"codex home",
              Agent::codex,
              {{"CODEX_HOME", (dir / "ch/deeper").string()}},
              dir / "ch/deeper/hooks.json"},
         }) {
        // The this-> is required: the new local variable has the same name as the fixture's method
        // and hides it within its own initialiser.
        auto installer = this->installer(c.agent, c.variables);
        // A missing file is an ordinary state for both queries: they answer false and do not
        // throw.
        EXPECT_FALSE(installer.isInstalled()) << c.name;
        EXPECT_FALSE(installer.needsUpgrade()) << c.name;
        installer.install();
        json settings = readJson(c.expected);
        // A new file holds hooks and no other key, and hooks holds exactly the events of the
        // agent's table.
        EXPECT_EQ(settings.size(), 1u) << c.name;
        EXPECT_EQ(settings["hooks"].size(), installer.events().size()) << c.name;
        expectOurGroups(settings, installer);
        // Parsing the file and serialising it again must give the same bytes, which shows that
        // install writes through serialized and adds nothing around it.
        EXPECT_EQ(readFile(c.expected), HookInstaller::serialized(settings)) << c.name;
        EXPECT_TRUE(installer.isInstalled()) << c.name;
        EXPECT_FALSE(installer.needsUpgrade()) << c.name;
        // There was no earlier content to preserve, so not even the backups folder is created.
        EXPECT_FALSE(fs::exists(installer.backupDir())) << c.name;
    }
}

TEST_F(HookInstallerTest, InstallIntoExistingFileBacksItUp) {
    struct Case {
        const char* name;
        std::string content;
        json keptKeys;
    };
    // The raw string needs the delimiter j because the text contains a closing parenthesis
    // followed by a quote, in "Bash(ls:*)", which would end a plain raw string.
    const std::string foreign = R"j({"model": "opus", "permissions": {"allow": ["Bash(ls:*)"]},
        "hooks": {"Stop": [{"hooks": [{"type": "command", "command": "say done"}]}],
                  "Custom": [{"matcher": "x", "hooks": [{"type": "command", "command": "true"}]}]}})j";
    // A file that is empty or holds only whitespace is read as an empty object and not refused as
    // broken JSON.
    for (const auto& c : std::vector<Case>{
             {"empty file", "", json::object()},
             {"blank file", " \n\t\r\n", json::object()},
             {"empty object", "{}", json::object()},
             {"foreign content", foreign, {{"model", "opus"}, {"permissions", {{"allow", {"Bash(ls:*)"}}}}}},
         }) {
        // A new home for every row, so the backups folder starts out missing and the count of one
        // belongs to this install alone.
        TempDir caseDir;
        QuillmetPaths casePaths(caseDir.path());
        fs::path settingsPath = caseDir / ".claude/settings.json";
        writeFile(settingsPath, c.content);
        HookInstaller installer(Agent::claude, std::nullopt, casePaths, {caseDir.path(), {}});

        installer.install();

        json settings = readJson(settingsPath);
        for (const auto& [key, value] : c.keptKeys.items())
            EXPECT_EQ(settings[key], value) << c.name;
        expectOurGroups(settings, installer);
        auto backups = filesIn(installer.backupDir());
        ASSERT_EQ(backups.size(), 1u) << c.name;
        // The backup is a copy of the original bytes, not of the parsed settings, so even the
        // blank file comes back with its tabs and line ends.
        EXPECT_EQ(readFile(backups[0]), c.content) << c.name;
        // Settings may hold private values, so the copy is readable by its owner alone, and so is
        // the folder.
        EXPECT_EQ(permissions(backups[0]), 0600u) << c.name;
        EXPECT_EQ(permissions(installer.backupDir()), 0700u) << c.name;
        EXPECT_TRUE(installer.isInstalled()) << c.name;
        // Stop already had a user group, so it now has two with the user's first. Custom is not in
        // the table and must come through unchanged.
        if (c.content == foreign) {
            EXPECT_EQ(settings["hooks"]["Stop"].size(), 2u);
            EXPECT_EQ(settings["hooks"]["Stop"][0]["hooks"][0]["command"], "say done");
            EXPECT_EQ(settings["hooks"]["Custom"], json::parse(foreign)["hooks"]["Custom"]);
        }
    }
}

TEST_F(HookInstallerTest, EveryWriteTakesItsOwnBackup) {
    auto installer = this->installer(Agent::claude);
    writeFile(claudeSettings(), R"({"a": 1})");
    installer.install();
    const std::string afterFirst = readFile(claudeSettings());
    // Installing again changes nothing in the file, yet it still counts as a write and takes a
    // backup.
    installer.install();
    EXPECT_EQ(readFile(claudeSettings()), afterFirst);
    installer.uninstall();
    EXPECT_EQ(readJson(claudeSettings()), json({{"a", 1}}));

    // Writes within one second never overwrite the older copy.
    auto backups = filesIn(installer.backupDir());
    // One backup for each of the three writes: the first holds {"a": 1}, and those of the second
    // install and the uninstall both hold the content after the first install.
    ASSERT_EQ(backups.size(), 3u);
    // The time part uses hyphens where a clock time has colons, and an optional number follows the
    // Z when a name is already taken within the same second.
    std::regex name(R"(claude-settings-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ(-\d+)?\.json)");
    std::vector<std::string> contents;
    for (const auto& backup : backups) {
        EXPECT_TRUE(std::regex_match(backup.filename().string(), name)) << backup;
        contents.push_back(readFile(backup));
    }
    // Contents are counted and not matched by position, because name order need not be time order:
    // "Z-1.json" sorts before "Z.json", as a hyphen comes before a dot.
    EXPECT_EQ(std::count(contents.begin(), contents.end(), R"({"a": 1})"), 1);
    EXPECT_EQ(std::count(contents.begin(), contents.end(), afterFirst), 2);
}

// Uninstalling treats a missing file as empty settings and still writes the result, so the file
// then exists and holds exactly {}. No backup is made, as there was nothing to copy.
TEST_F(HookInstallerTest, UninstallWithoutFileWritesAnEmptyObject) {
    auto installer = this->installer(Agent::codex);
    installer.uninstall();
    EXPECT_EQ(readFile(home / ".codex/hooks.json"), "{}");
    EXPECT_FALSE(fs::exists(installer.backupDir()));
}

TEST_F(HookInstallerTest, UninstallKeepsTheUsersHooksAndKeys) {
    // The keys b and a are out of order and Stop is an empty list, so the text after uninstalling
    // cannot be identical to this one.
    writeFile(claudeSettings(), R"({"z": {"b": 1, "a": 2}, "hooks": {"PreToolUse": [
        {"matcher": "Bash", "hooks": [{"type": "command", "command": "guard.sh"}]}], "Stop": []}})");
    auto installer = this->installer(Agent::claude);
    installer.install();
    json installed = readJson(claudeSettings());
    EXPECT_EQ(installed["hooks"]["PreToolUse"][0]["matcher"], "Bash");
    EXPECT_EQ(installed["hooks"]["PreToolUse"].size(), 2u);

    installer.uninstall();
    // The user's guard.sh group survives, while z comes back with its keys sorted and Stop is
    // gone: install put our group into the empty list, and removing it left the list empty again.
    EXPECT_EQ(readFile(claudeSettings()), HookInstaller::serialized(json::parse(R"({"z": {"a": 2, "b": 1},
        "hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "guard.sh"}]}]}})")));
    EXPECT_FALSE(installer.isInstalled());
    EXPECT_FALSE(installer.needsUpgrade());
}

TEST_F(HookInstallerTest, HooksOfAnotherTypeAreReplacedOnlyByInstall) {
    auto installer = this->installer(Agent::claude);
    writeFile(claudeSettings(), R"({"hooks": "off", "x": [1, 2]})");
    EXPECT_FALSE(installer.isInstalled());
    // Uninstalling first shows that the odd value "off" is kept when there is nothing of ours to
    // remove. The install that follows then replaces it with an object, leaving x as it was.
    installer.uninstall();
    EXPECT_EQ(readJson(claudeSettings()), json::parse(R"({"hooks": "off", "x": [1, 2]})"));
    installer.install();
    json settings = readJson(claudeSettings());
    EXPECT_EQ(settings["x"], json({1, 2}));
    EXPECT_EQ(settings["hooks"].size(), installer.events().size());
    EXPECT_TRUE(installer.isInstalled());
}

// An upgrade is due when the file holds some entry of ours but not one for every event in the
// table. With no entry of ours there is nothing to upgrade, so a file with only user hooks needs
// none.
TEST_F(HookInstallerTest, UpgradeOnlyWhenOurEntriesAreIncomplete) {
    auto installer = this->installer(Agent::claude);
    // Builds settings that hold our group for the named events of the current table, on top of any
    // extra hooks passed in.
    auto withEvents = [&](std::vector<std::string> names, json extra = json::object()) {
        json hooks = extra;
        for (const auto& event : installer.events()) {
            if (std::find(names.begin(), names.end(), event.name) != names.end())
                hooks[event.name] = {ourGroup(installer.command(event.name), event.timeout, event.matcher)};
        }
        return json{{"hooks", hooks}};
    };
    std::vector<std::string> all;
    for (const auto& event : installer.events())
        all.push_back(event.name);
    // Looks like the result of an install made with a table that had no PostToolUseFailure.
    std::vector<std::string> withoutFailure = all;
    withoutFailure.erase(std::find(withoutFailure.begin(), withoutFailure.end(), "PostToolUseFailure"));
    const json userOnly{{"Stop", {{{"hooks", {userEntry}}}}}};
    const json staleOnly{{"Gone", {ourGroup(stale, 5, "*")}}};

    struct Case {
        const char* name;
        json settings;
        bool installed;
        bool upgrade;
    };
    // A stale entry beside a complete set does not ask for an upgrade, but a stale entry alone
    // does, since it is ours and the table's events are missing.
    for (const auto& c : std::vector<Case>{
             {"all events", withEvents(all), true, false},
             {"all events and a stale one", withEvents(all, staleOnly), true, false},
             {"an older table", withEvents(withoutFailure), false, true},
             {"only a stale one", withEvents({}, staleOnly), false, true},
             {"only the user's hooks", withEvents({}, userOnly), false, false},
             {"nothing", json::object(), false, false},
         }) {
        writeFile(claudeSettings(), c.settings.dump());
        EXPECT_EQ(installer.isInstalled(), c.installed) << c.name;
        EXPECT_EQ(installer.needsUpgrade(), c.upgrade) << c.name;
        installer.install();
        EXPECT_TRUE(installer.isInstalled()) << c.name;
        EXPECT_FALSE(installer.needsUpgrade()) << c.name;
        json settings = readJson(claudeSettings());
        // Whatever the starting state, install clears entries of ours under events that are no
        // longer in the table.
        EXPECT_FALSE(settings["hooks"].contains("Gone")) << c.name;
        installer.uninstall();
        // Installing and then uninstalling must end in the same settings as removing our entries
        // from the original directly, so the install leaves no trace.
        EXPECT_EQ(readJson(claudeSettings()), HookInstaller::removed(c.settings)) << c.name;
    }
}

TEST_F(HookInstallerTest, UnreadableSettingsAreNeverTouched) {
    struct Case {
        const char* name;
        std::string content;
        std::string reason; // exact, or empty to only check the wording around it
    };
    // Places count from 1. In the second line of the broken text, "a" takes columns 3 to 5 and tru
    // 8 to 10, so the error is at the brace in column 11. In the cut-short text the bracket is
    // column 7 and the end is column 8. The 70000 brackets are balanced, so depth alone is the
    // reason for refusing them.
    for (const auto& c : std::vector<Case>{
             {"array", "[1, 2]", "the top level is not an object"},
             {"empty array", " [] ", "the top level is not an object"},
             {"broken, with its place", "{\n  \"a\": tru}", "syntax error at line 2, column 11"},
             {"cut short", "{\"a\": [", "unexpected end at line 1, column 8"},
             {"nested beyond the bound", std::string(70000, '[') + std::string(70000, ']'),
              "nested more than 512 levels deep"},
             {"number out of range", R"({"a": 1e400})", "a number is out of range"},
             {"broken", R"({"a": tru})", ""},
             {"truncated", R"({"hooks": {"Stop": [)", ""},
             {"number", "42", ""},
             {"text", R"("hooks")", ""},
             {"invalid UTF-8", "{\"a\": \"\xff\"}", ""},
         }) {
        writeFile(claudeSettings(), c.content);
        auto installer = this->installer(Agent::claude);
        // Both operations have to read the file before changing it, so they must refuse it with
        // the same error.
        for (auto operation : {&HookInstaller::install, &HookInstaller::uninstall}) {
            try {
                (installer.*operation)();
                // Reached only when the operation returned normally, which would mean the file had
                // been accepted.
                ADD_FAILURE() << c.name << ": no error";
            } catch (const HookInstaller::InstallerError& error) {
                EXPECT_EQ(error.fileName(), "settings.json");
                if (!c.reason.empty()) {
                    EXPECT_EQ(error.reason(), c.reason) << c.name;
                }
                EXPECT_FALSE(error.reason().empty()) << c.name;
                // One input contains the byte 0xff. The message must not carry such a byte along,
                // because it has to be valid UTF-8 to be shown.
                EXPECT_TRUE(quillmet::Text::isValidUTF8(error.what())) << c.name;
                EXPECT_EQ(error.what(),
                          "settings.json isn't valid JSON (" + error.reason() + "). Nothing was changed.")
                    << c.name;
            }
        }
        // The queries do not pass the parse error on: settings that cannot be read count as not
        // installed and not in need of an upgrade.
        EXPECT_FALSE(installer.isInstalled()) << c.name;
        EXPECT_FALSE(installer.needsUpgrade()) << c.name;
        EXPECT_EQ(readFile(claudeSettings()), c.content) << c.name;
        // The refusal comes before the backup step, so a failed attempt leaves no folder or copy
        // behind.
        EXPECT_FALSE(fs::exists(installer.backupDir())) << c.name;
    }
}

// A file the installer will not read is refused with a text of its own
// naming it, never as a JSON error, and without blocking or reading it whole.
TEST_F(HookInstallerTest, SettingsThatAreNotAFileNeverBlockAndAreRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* english;
        const char* french;
    };
    const std::vector<Case> cases{
        // A FIFO with no writer: any blocking open would never return.
        {"FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "settings.json is not a regular file. Nothing was changed.",
         "settings.json n'est pas un fichier ordinaire. Rien n'a été modifié."},
        // Sparse: 64 GiB that take no room on the disk.
        {"sparse 64 GiB",
         [](const fs::path& file) {
             writeFile(file, "{}");
             fs::resize_file(file, 64ull << 30);
         },
         "settings.json is too large (over 16 MB). Nothing was changed.",
         "settings.json est trop volumineux (plus de 16 Mo). Rien n'a été modifié."},
        {"one byte over the bound",
         [](const fs::path& file) {
             writeFile(file, "{}");
             fs::resize_file(file, HookInstaller::maxSettingsSize + 1);
         },
         "settings.json is too large (over 16 MB). Nothing was changed.",
         "settings.json est trop volumineux (plus de 16 Mo). Rien n'a été modifié."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::create_directories(claudeSettings().parent_path());
        c.make(claudeSettings());
        const auto before = fs::status(claudeSettings()).type();
        auto installer = this->installer(Agent::claude);
        EXPECT_FALSE(installer.isInstalled());
        EXPECT_FALSE(installer.needsUpgrade());
        for (bool english : {true, false}) {
            quillmet::L10n::setEnglishForTesting(english);
            for (auto operation : {&HookInstaller::install, &HookInstaller::uninstall}) {
                try {
                    (installer.*operation)();
                    ADD_FAILURE() << "no error";
                } catch (const HookInstaller::InstallerError& error) {
                    ADD_FAILURE() << "a JSON error: " << error.what();
                } catch (const quillmet::Error& error) {
                    EXPECT_STREQ(error.what(), english ? c.english : c.french);
                }
            }
        }
        quillmet::L10n::setEnglishForTesting(true);
        EXPECT_EQ(fs::status(claudeSettings()).type(), before);
        EXPECT_FALSE(fs::exists(installer.backupDir()));
    }
}

TEST_F(HookInstallerTest, FilesItCannotRewriteFaithfullyAreLeftAlone) {
    struct Case {
        const char* name;
        std::string content;
        fs::perms mode;
        std::string message;
    };
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    for (const auto& c : std::vector<Case>{
             {"integer beyond 64 bits",
              R"({"id": 123456789012345678901234567890, "n": -9223372036854775808})", rw,
              "settings.json holds a number Quillmet cannot write back exactly "
              "(123456789012345678901234567890). "
              "Nothing was changed."},
             {"negative beyond 64 bits", R"({"n": -9223372036854775809, "s": "99999999999999999999"})", rw,
              "settings.json holds a number Quillmet cannot write back exactly (-9223372036854775809). "
              "Nothing was changed."},
             // Read as zero: a rewrite would turn it into 0.0.
             {"too small for a double", R"({"a": [0.5, 1e-300, {"tiny": 1e-400}]})", rw,
              "settings.json holds a number Quillmet cannot write back exactly (1e-400). Nothing was "
              "changed."},
             {"too small, written otherwise", R"({"a": -0.00025E-999})", rw,
              "settings.json holds a number Quillmet cannot write back exactly (-0.00025E-999). "
              "Nothing was changed."},
             {"read-only", R"({"a": 1})", fs::perms::owner_read | fs::perms::group_read,
              "settings.json is read-only. Nothing was changed."},
         }) {
        writeFile(claudeSettings(), c.content);
        fs::permissions(claudeSettings(), c.mode);
        auto installer = this->installer(Agent::claude);
        for (auto operation : {&HookInstaller::install, &HookInstaller::uninstall}) {
            try {
                (installer.*operation)();
                ADD_FAILURE() << c.name << ": no error";
            } catch (const quillmet::Error& error) {
                EXPECT_EQ(error.what(), c.message) << c.name;
            }
        }
        EXPECT_EQ(readFile(claudeSettings()), c.content) << c.name;
        EXPECT_FALSE(fs::exists(installer.backupDir())) << c.name;
        fs::permissions(claudeSettings(), rw);
    }
    // The largest 64-bit integers are kept as they are; zeros and the smallest
    // numbers a double holds are no underflow.
    writeFile(claudeSettings(),
              R"({"u": 18446744073709551615, "i": -9223372036854775808, )"
              R"("z": [0e-400, -0.000E5, 0.0], "small": [5e-324, 2.2250738585072014e-308]})");
    installer(Agent::claude).install();
    const json rewritten = readJson(claudeSettings());
    EXPECT_NE(readFile(claudeSettings()).find("18446744073709551615"), std::string::npos);
    EXPECT_NE(readFile(claudeSettings()).find("-9223372036854775808"), std::string::npos);
    EXPECT_EQ(rewritten["z"], json({0.0, -0.0, 0.0}));
    EXPECT_EQ(rewritten["small"], json({5e-324, 2.2250738585072014e-308}));
}

TEST_F(HookInstallerTest, WriteFailuresNameTheFileInTheInterfaceLanguage) {
    // The Codex home's place is taken by a file: its folder cannot be made.
    writeFile(dir / "codex-file", "");
    auto codex = installer(Agent::codex, {{"CODEX_HOME", (dir / "codex-file").string()}});
    try {
        codex.install();
        ADD_FAILURE() << "no error";
    } catch (const quillmet::Error& error) {
        EXPECT_STREQ(error.what(), "Couldn't write hooks.json: Not a directory. Nothing was changed.");
    }
    quillmet::L10n::setEnglishForTesting(false);
    std::string french;
    try {
        codex.install();
    } catch (const quillmet::Error& error) {
        french = error.what();
    }
    writeFile(claudeSettings(), "[1]");
    std::string frenchRoot;
    try {
        installer(Agent::claude).install();
    } catch (const quillmet::Error& error) {
        frenchRoot = error.what();
    }
    quillmet::L10n::setEnglishForTesting(true);
    EXPECT_EQ(french, "Impossible d'écrire hooks.json : Ce n'est pas un dossier. Rien n'a été modifié.");
    EXPECT_EQ(frenchRoot,
              "settings.json n'est pas un JSON valide (la racine n'est pas un objet). Rien n'a été modifié.");

    // A home folder whose name is not UTF-8 makes a command JSON cannot hold.
    const fs::path oddHome = dir / "h\xff";
    HookInstaller odd(Agent::claude, std::nullopt, QuillmetPaths(oddHome), {oddHome, {}});
    try {
        odd.install();
        ADD_FAILURE() << "no error";
    } catch (const quillmet::Error& error) {
        EXPECT_STREQ(error.what(),
                     "Couldn't write settings.json: a text is not valid UTF-8. Nothing was changed.");
    }
    EXPECT_FALSE(fs::exists(oddHome / ".claude/settings.json"));
}

// What install() says, run in a child process set up as asked.
std::string installIn(const HookInstaller& installer, const quillmet::test::ForkedOptions& options) {
    auto result = quillmet::test::runForked(
        [&] {
            installer.install();
            return std::string("installed");
        },
        options);
    EXPECT_FALSE(result.failed) << "the child could not be set up";
    return result.text;
}

constexpr uid_t otherUser = 65534;

TEST_F(HookInstallerTest, FilesThisUserMayNotChangeInPlaceAreRefusedAsReadOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
    // The other user must reach the home folder inside the test's own.
    ::chmod(dir.path().c_str(), 0755);
    struct Case {
        const char* name;
        uid_t owner; // of the settings file
        mode_t mode;
        uid_t user; // who installs; the home and its .claude are theirs
        bool refused;
    };
    for (const auto& c : std::vector<Case>{
             {"another user's file, open to all", otherUser, 0666, 0, true},
             {"another user's file", otherUser, 0644, 0, true},
             {"root's file, for a user", 0, 0644, otherUser, true},
             {"root's file open to all, for a user", 0, 0666, otherUser, true},
             {"the user's own file", otherUser, 0644, otherUser, false},
         }) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        const std::string content = R"({"a": 1})";
        writeFile(claudeSettings(), content);
        for (const fs::path& folder : {home, claudeSettings().parent_path()})
            ASSERT_EQ(::chown(folder.c_str(), c.user, c.user), 0);
        ASSERT_EQ(::chown(claudeSettings().c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(claudeSettings().c_str(), c.mode), 0);
        auto installer = this->installer(Agent::claude);

        quillmet::test::ForkedOptions options;
        if (c.user != 0) options.user = c.user;
        const std::string said = installIn(installer, options);

        struct stat after {};
        ASSERT_EQ(::stat(claudeSettings().c_str(), &after), 0);
        if (c.refused) {
            EXPECT_EQ(said, "settings.json is read-only. Nothing was changed.");
            EXPECT_EQ(readFile(claudeSettings()), content);
            EXPECT_EQ(after.st_uid, c.owner);
            EXPECT_FALSE(fs::exists(installer.backupDir()));
        } else {
            EXPECT_EQ(said, "installed");
            EXPECT_TRUE(installer.isInstalled());
        }
    }
}

TEST_F(HookInstallerTest, BackupsFolderFailuresNameTheBackupsFolder) {
    const std::string content = R"({"a": 1})";
    writeFile(claudeSettings(), content);
    writeFile(paths.backups(), "a file where the folder should be");
    auto installer = this->installer(Agent::claude);
    std::string english, french;
    for (bool inEnglish : {true, false}) {
        quillmet::L10n::setEnglishForTesting(inEnglish);
        try {
            installer.install();
            ADD_FAILURE() << "no error";
        } catch (const quillmet::Error& error) {
            (inEnglish ? english : french) = error.what();
        }
    }
    quillmet::L10n::setEnglishForTesting(true);
    EXPECT_EQ(
        english,
        "Couldn't write to the backups folder ~/.quillmet/backups: Not a directory. Nothing was changed.");
    EXPECT_EQ(french,
              "Impossible d'écrire dans le dossier des sauvegardes ~/.quillmet/backups : Ce n'est pas un "
              "dossier. Rien n'a été modifié.");
    EXPECT_EQ(readFile(claudeSettings()), content);

    if (::geteuid() != 0) return;
    // A backups folder its user may not write in.
    fs::remove(paths.backups());
    ::chmod(dir.path().c_str(), 0755);
    for (const fs::path& folder : {home, claudeSettings().parent_path(), claudeSettings(), paths.root})
        ASSERT_EQ(::chown(folder.c_str(), otherUser, otherUser), 0);
    fs::create_directories(paths.backups());
    ASSERT_EQ(::chmod(paths.backups().c_str(), 0500), 0);
    quillmet::test::ForkedOptions asTheUser;
    asTheUser.user = otherUser;
    EXPECT_EQ(
        installIn(installer, asTheUser),
        "Couldn't write to the backups folder ~/.quillmet/backups: Permission denied. Nothing was changed.");
    EXPECT_EQ(readFile(claudeSettings()), content);
}

// The disk that is full is the one of the file or folder being written.
TEST_F(HookInstallerTest, AFullDiskNamesWhatItHolds) {
    const std::string content = R"({"a": 1})";
    quillmet::test::ForkedOptions full;
    full.failingCalls = {SYS_fsync, SYS_fdatasync};
    full.failure = ENOSPC;
    auto installer = this->installer(Agent::claude);

    // No settings file yet: nothing to back up, the settings file is the first write.
    EXPECT_EQ(installIn(installer, full),
              "No space left on the disk holding settings.json. Nothing was changed.");
    EXPECT_FALSE(fs::exists(claudeSettings()));
    quillmet::L10n::setEnglishForTesting(false);
    EXPECT_EQ(installIn(installer, full),
              "Plus de place sur le disque qui contient settings.json. Rien n'a été modifié.");
    quillmet::L10n::setEnglishForTesting(true);

    writeFile(claudeSettings(), content);
    EXPECT_EQ(
        installIn(installer, full),
        "No space left on the disk holding the backups folder ~/.quillmet/backups. Nothing was changed.");
    EXPECT_EQ(readFile(claudeSettings()), content);
    // Nothing half written is left, under any name.
    EXPECT_EQ(filesIn(installer.backupDir()), std::vector<fs::path>{});
    EXPECT_EQ(filesIn(claudeSettings().parent_path()), std::vector<fs::path>{claudeSettings()});
}

TEST_F(HookInstallerTest, ABackupCutShortNeverTakesABackupsName) {
    const std::string big = R"({"padding": ")" + std::string(2 << 20, 'x') + R"("})";
    writeFile(claudeSettings(), big);
    auto installer = this->installer(Agent::claude);
    // The write that goes past 1 MiB ends the process, halfway through the backup.
    quillmet::test::ForkedOptions cutShort;
    cutShort.fileSizeLimit = 1 << 20;
    auto cut = quillmet::test::runForked(
        [&] {
            installer.install();
            return std::string("installed");
        },
        cutShort);
    EXPECT_EQ(cut.signal, SIGXFSZ);
    EXPECT_EQ(readFile(claudeSettings()), big);
    const auto left = filesIn(installer.backupDir());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].filename().string().front(), '.') << left[0];

    // The next write completes, and clears what the cut one left.
    installer.install();
    const auto backups = filesIn(installer.backupDir());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(std::regex_match(backups[0].filename().string(),
                                 std::regex(R"(claude-settings-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ\.json)")));
    EXPECT_EQ(readFile(backups[0]), big);
    EXPECT_EQ(permissions(backups[0]), 0600u);
}

// The agent's folder does not exist beforehand. When install creates it, access is limited to the
// owner.
TEST_F(HookInstallerTest, TheCodexHomeItCreatesIsPrivate) {
    auto codex = installer(Agent::codex);
    codex.install();
    EXPECT_EQ(permissions(home / ".codex"), 0700u);
    EXPECT_TRUE(codex.isInstalled());
}

TEST_F(HookInstallerTest, StaleTemporaryFilesOfOursAreRemovedOnTheNextWrite) {
    // A writer that has ended: its process id is free.
    pid_t gone = ::fork();
    // _exit ends the child at once, without running exit handlers or destructors that belong to
    // the test process. Waiting for it below frees the process id, which a zombie would still
    // hold.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const fs::path folder = claudeSettings().parent_path();
    // A temporary name is a dot, the target's file name, .tmp-, the writer's process id and a
    // suffix. This one matches in full and its writer is gone, so it may be deleted.
    const fs::path stale = folder / (".settings.json.tmp-" + std::to_string(gone) + "-1f2e");
    const fs::path live = folder / ".settings.json.tmp-1-abc"; // process 1 is alive
    // Belongs to a different target file, so a write of settings.json has no claim on it although
    // the writer is gone.
    const fs::path other = folder / (".other.json.tmp-" + std::to_string(gone) + "-1f2e");
    // The start matches and the process is gone, but the ending is not of the form a temporary
    // suffix has, so it must be kept as someone else's file.
    const fs::path notOurs = folder / (".settings.json.tmp-" + std::to_string(gone) + "-backup.txt");
    for (const auto& file : {stale, live, other, notOurs})
        writeFile(file, "partial");
    installer(Agent::claude).install();
    EXPECT_FALSE(fs::exists(stale));
    for (const auto& file : {live, other, notOurs})
        EXPECT_TRUE(fs::exists(file)) << file;
    // Nothing of this write is left behind either.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The three files that were kept plus the new settings.json make four, so the temporary file
    // of this write is gone as well.
    EXPECT_EQ(names.size(), 4u);
}

TEST(HookInstallerError, FrenchWording) {
    quillmet::L10n::setEnglishForTesting(false);
    // The text is fixed when the error is constructed: English is switched back on before what is
    // called, and the message is still French.
    HookInstaller::InstallerError error("team.json", HookInstaller::rootNotObjectReason());
    quillmet::L10n::setEnglishForTesting(true);
    EXPECT_STREQ(error.what(),
                 "team.json n'est pas un JSON valide (la racine n'est pas un objet). Rien n'a été modifié.");
}

TEST_F(HookInstallerTest, ReadFailureIsThePlatformsError) {
    fs::create_directories(claudeSettings()); // a folder where the file should be
    auto installer = this->installer(Agent::claude);
    // InstallerError is itself a quillmet::Error, so EXPECT_THROW alone would accept it. The inner
    // catch tells the two apart, since a folder in the file's place is a read failure and not bad
    // JSON.
    EXPECT_THROW(
        {
            try {
                installer.install();
            } catch (const HookInstaller::InstallerError&) {
                FAIL() << "not a JSON error";
            }
        },
        quillmet::Error);
    // As with unreadable JSON, the queries turn the failure into a plain false, and no backup is
    // started.
    EXPECT_FALSE(installer.isInstalled());
    EXPECT_FALSE(installer.needsUpgrade());
    EXPECT_FALSE(fs::exists(installer.backupDir()));
}

TEST_F(HookInstallerTest, FilesNamedByTheEnvironmentAreEditedAndBackedUpByName) {
    fs::path team = dir / "shared cfg" / "team.json";
    writeFile(team, R"({"keep": "me"})");
    auto claude = installer(Agent::claude, {{"QUILLMET_CLAUDE_SETTINGS", team.string()}});
    claude.install();
    EXPECT_EQ(readJson(team)["keep"], "me");
    EXPECT_TRUE(claude.isInstalled());
    // With the variable pointing elsewhere, the default file must not be created as a side effect.
    EXPECT_FALSE(fs::exists(claudeSettings()));

    fs::path codexHome = dir / "codex home";
    writeFile(codexHome / "hooks.json", "{}");
    auto codex = installer(Agent::codex, {{"CODEX_HOME", codexHome.string()}});
    codex.install();
    EXPECT_TRUE(codex.isInstalled());
    expectOurGroups(readJson(codexHome / "hooks.json"), codex);

    auto backups = filesIn(paths.backups());
    // Both agents share one backups folder, so the names have to tell them apart: agent first,
    // then the file name without its extension, as in claude-team- for team.json. The sorted list
    // puts claude before codex.
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_TRUE(quillmet::Text::startsWith(backups[0].filename().string(), "claude-team-"));
    EXPECT_TRUE(quillmet::Text::startsWith(backups[1].filename().string(), "codex-hooks-"));
}

// When the settings path is a symbolic link, the file it points to is updated, and the link stays
// in place.
TEST_F(HookInstallerTest, ExistingFileKeepsItsPermissionsAndItsLink) {
    fs::path real = dir / "dotfiles/claude.json";
    writeFile(real, R"({"a": 1})");
    // Owner read and write plus group read is 0640, which differs from the private 0600 of the
    // backups, so the check below can tell a kept mode from a default one.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directories(claudeSettings().parent_path());
    fs::create_symlink(real, claudeSettings());

    auto installer = this->installer(Agent::claude);
    installer.install();

    // A rename onto the link's own path would have replaced the link with a regular file and left
    // the linked file out of date.
    EXPECT_TRUE(fs::is_symlink(claudeSettings()));
    EXPECT_EQ(readJson(real)["a"], 1);
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_EQ(permissions(real), 0640u);
    auto backups = filesIn(installer.backupDir());
    ASSERT_EQ(backups.size(), 1u);
    // The backup follows the link too: it holds the content of the linked file from before the
    // install.
    EXPECT_EQ(readFile(backups[0]), R"({"a": 1})");
}

} // namespace
