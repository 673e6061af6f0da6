#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Usage.h"
#include "UsageParser.h"

namespace quillmet {

// One prepared request to a usage endpoint. No cookie is stored or added and
// redirects are not followed, so credentials only ever reach the host named here.
struct UsageRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers; // sent in this order
    std::string body;
    std::chrono::milliseconds timeout{20000};
};

// Where the Claude, Codex and Grok fetchers look. The defaults are the real
// services and tools; tests point them at a loopback server and fake tools.
struct UsageFetchSettings {
    std::string anthropicAPI = "https://api.anthropic.com";
    std::string chatGPTBackend = "https://chatgpt.com";
    std::string grokCLIProxy = "https://cli-chat-proxy.grok.com";
    std::string grokIssuer = std::string(UsageParser::grokIssuerBase);
    std::string securityTool = "/usr/bin/security";
    // Where the `claude` tool is looked for; unset: UsageFetcher::claudeCandidates().
    std::optional<std::vector<std::filesystem::path>> claudeCandidates;
};

// Fetches the providers' usage limits with the user's own sign-in. Every call
// blocks its thread (child processes, HTTPS): callers run it off the main
// thread. Failures are thrown as UsageError; diagnostics go to UsageLog.
class UsageFetcher {
public:
    UsageFetcher() = delete;

    // The usage store's one entry: dispatches to the provider's fetcher.
    static UsageSnapshot fetch(UsageProvider provider,
                               const UsageFetchSettings& settings = UsageFetchSettings());

    static UsageSnapshot fetchClaude(const UsageFetchSettings& settings = UsageFetchSettings());
    static UsageSnapshot fetchCodex(const UsageFetchSettings& settings = UsageFetchSettings());
    static UsageSnapshot fetchGrok(const UsageFetchSettings& settings = UsageFetchSettings());
    // Implemented with the Cursor sign-in reader, in CursorUsage.cpp.
    static UsageSnapshot fetchCursor();

    // Performs the request and returns the body of a 200 answer. Throws
    // expired(expiredHint) on 401 and 403, http(status) on any other status
    // (0 without an HTTP answer), network on a transport failure. Logs the
    // status and the answer's top-level keys under `label`, or curl's own
    // description of the failure.
    static std::string send(const UsageRequest& request, const std::string& expiredHint,
                            const std::string& label);

    // The kind of a transport failure, from curl's error code (a CURLcode).
    static UsageError::NetworkFailure networkFailure(int curlCode);

    // The keychain tool's standard output when it exits with status 0 within
    // `timeout` seconds; nothing otherwise (a missing tool included).
    static std::optional<std::string> runSecurity(const std::vector<std::string>& arguments, double timeout,
                                                  const std::string& program = "/usr/bin/security");

    // The `claude` tool's standard output, whatever its exit status; nothing
    // when it is not installed, cannot start or outlives `timeout` seconds.
    static std::optional<std::string> runClaude(const std::vector<std::string>& arguments, double timeout,
                                                const UsageFetchSettings& settings = UsageFetchSettings());
    static std::optional<std::filesystem::path>
    claudeBinary(const UsageFetchSettings& settings = UsageFetchSettings());
    // The places the `claude` tool is looked for, in order: its four usual
    // installation places, then every folder of the PATH this process was
    // started with, then npm's per-user places (~/.npm-global/bin, the
    // $npm_config_prefix folder, nvm's node versions, newest first).
    static std::vector<std::filesystem::path> claudeCandidates();
    // The Claude Code version, "2.1.0" when it cannot be asked.
    static std::string claudeVersion(const UsageFetchSettings& settings = UsageFetchSettings());
    // The version in the tool's answer: its first word (split at any white
    // space) when that begins with a numeric character and holds no control
    // character; nothing otherwise, invalid UTF-8 included.
    static std::optional<std::string> versionWord(std::string_view output);
    // The sign-in method the `claude` tool reports ("api_key", …), or nothing.
    static std::optional<std::string>
    claudeAuthMethod(const UsageFetchSettings& settings = UsageFetchSettings());

    // Claude Code's sign-in record: the keychain item with the login name as
    // account, then with any account, then claudeCredentialsFile(). Where the
    // keychain tool does not exist, the keychain is neither tried nor logged.
    // Nothing when there is no record; throws notSignedIn naming the file and
    // the cause when the file is there but cannot be read (too large, not a
    // regular file, no permission).
    static std::optional<std::string>
    readClaudeCredentialData(const UsageFetchSettings& settings = UsageFetchSettings());

    // Claude Code's folder: CLAUDE_CONFIG_DIR when it is an absolute path (as
    // Claude Code itself takes it), else ~/.claude.
    static std::filesystem::path claudeConfigFolder();
    static std::filesystem::path claudeCredentialsFile();

    // A sign-in file is at most this large: anything bigger is no sign-in.
    static constexpr size_t credentialsLimit = 1u << 20;

    // A path as the user's texts show it: "~/…" under the home folder.
    static std::string shownPath(const std::filesystem::path& path);

    // The two keychain reads alone (with the login name, then any account),
    // each logged; nothing when neither gives data.
    static std::optional<std::string>
    readClaudeKeychain(const UsageFetchSettings& settings = UsageFetchSettings());

    // auth.json under CODEX_HOME (taken unchanged) or ~/.codex.
    static std::filesystem::path codexAuthFile();
    // auth.json under GROK_HOME (a leading "~" expanded) or ~/.grok.
    static std::filesystem::path grokAuthFile();

    // The version sent by Claude fetches is asked once per process; tests start afresh.
    static void resetCachedClaudeVersionForTesting();
};

} // namespace quillmet
