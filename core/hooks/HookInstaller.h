#pragma once

#include "Error.h"
#include "QuillmetPaths.h"

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// Registers the relay script as a command hook in one agent's settings file, and
// removes it again. The file belongs to the agent and the user: it is edited as
// generic JSON, only entries whose command names the relay are touched, and a
// copy goes to the backups folder before every write that replaces the file.
class HookInstaller {
public:
    enum class Agent { claude, codex };

    // One hook registration of the agent.
    struct Event {
        std::string name;
        std::optional<std::string> matcher; // the group has no "matcher" key without one
        int timeout = 5;                    // seconds

        bool operator==(const Event&) const = default;
    };

    // A settings file that is not a JSON object; nothing was written.
    class InstallerError : public Error {
    public:
        InstallerError(std::string fileName, std::string reason);
        const std::string& fileName() const { return fileName_; }
        const std::string& reason() const { return reason_; }

    private:
        std::string fileName_;
        std::string reason_;
    };

    // What the installer reads of the process: the user's home folder and the
    // environment variables that move the settings files.
    struct Environment {
        std::filesystem::path home;
        std::map<std::string, std::string> variables;

        // The running process's home folder and variables.
        static Environment current();
    };

    using CommandForEvent = std::function<std::string(const std::string& event)>;

    // Settings files larger than this are refused rather than read.
    static constexpr size_t maxSettingsSize = 16u << 20;

    // Entries whose "command" contains this text are the program's own.
    static constexpr std::string_view marker = "/.quillmet/hook.sh";
    // The reason given for a settings file whose top level is not an object.
    static std::string rootNotObjectReason();

    static const std::vector<Event>& claudeEvents();
    static const std::vector<Event>& codexEvents();

    // The agent key: "claude" or "codex".
    static std::string agentText(Agent agent);
    static std::optional<Agent> agentFromText(std::string_view text);
    // "Claude Code" or "Codex", in both languages.
    static std::string displayName(Agent agent);

    // Without a settings file, the agent's usual one is chosen from the
    // environment and the home folder, once, now.
    HookInstaller(Agent agent, std::optional<std::filesystem::path> settingsURL, const QuillmetPaths& paths,
                  const Environment& environment);
    // The same, reading the running process's environment.
    HookInstaller(Agent agent, std::optional<std::filesystem::path> settingsURL, const QuillmetPaths& paths);

    Agent agent() const { return agent_; }
    const std::filesystem::path& settingsURL() const { return settingsURL_; }
    const std::filesystem::path& hookScript() const { return hookScript_; }
    const std::filesystem::path& backupDir() const { return backupDir_; }

    // claudeEvents() or codexEvents().
    const std::vector<Event>& events() const;

    // The shell command that runs the relay for one event.
    std::string command(const std::string& event) const;

    // Every event of the table has one of the program's entries. False when the
    // file cannot be read or parsed; never throws.
    bool isInstalled() const;
    // Some of the program's entries are present but isInstalled() is false.
    // False when the file cannot be read or parsed; never throws.
    bool needsUpgrade() const;

    // Adds or refreshes the program's group for every event and writes the file.
    void install() const;
    // Removes every entry of the program and writes the file.
    void uninstall() const;

    // The file's top-level object; an empty object when the file is missing or
    // blank. Throws InstallerError for anything but a JSON object, Error when
    // the file cannot be read, is not a regular file or is larger than
    // maxSettingsSize.
    nlohmann::json readSettings() const;
    // Backs up the current file when there is one, then replaces it. A file
    // this user may not change in place (no write permission, or another
    // user's) is refused as read-only. Every failure names the settings file
    // or the backups folder it was writing.
    void write(const nlohmann::json& settings) const;

    // Pure operations on a settings object.
    static bool isOwnEntry(const nlohmann::json& entry);
    static bool isInstalled(const nlohmann::json& settings, const std::vector<Event>& events);
    static nlohmann::json removed(const nlohmann::json& settings);
    static nlohmann::json merged(const nlohmann::json& settings, const CommandForEvent& command,
                                 const std::vector<Event>& events);

    // The sorted, pretty-printed form written to the settings file; throws
    // Error when a text in it is not valid UTF-8.
    static std::string serialized(const nlohmann::json& settings);

private:
    // The settings; `toRewrite` also refuses numbers a rewrite would change.
    nlohmann::json load(bool toRewrite) const;
    template <typename Operation> void editing(Operation operation) const;

    Agent agent_;
    std::filesystem::path settingsURL_;
    std::filesystem::path hookScript_;
    std::filesystem::path backupDir_;
    std::string backupDirText_; // as the user reads it: ~/.quillmet/backups
};

} // namespace quillmet
