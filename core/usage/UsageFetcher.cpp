#include "UsageFetcher.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "L10n.h"
#include "QuillmetPaths.h"
#include "Text.h"

namespace quillmet {
namespace {

using Clock = std::chrono::system_clock;

std::mutex versionMutex;
std::optional<std::string> cachedClaudeVersion;

constexpr const char* defaultClaudeVersion = "2.1.0";
constexpr double keychainTimeout = 30;
constexpr const char* claudeKeychainService = "Claude Code-credentials";

std::chrono::milliseconds millisecondsFrom(double seconds) {
    if (!(seconds > 0)) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<int64_t>(std::min(seconds, 1.0e9) * 1000));
}

// A header value holding a line break or NUL would split the request.
bool isSafeHeaderText(const std::string& text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

std::string loginName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        return found->pw_name;
    }
    if (const char* user = std::getenv("USER"); user && *user) return user;
    if (const char* user = std::getenv("LOGNAME"); user && *user) return user;
    return "";
}

// An environment value that is set and not empty.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string bearer(const std::string& token) {
    return "Bearer " + token;
}

// The cause of an unreadable sign-in file in the middle of a sentence.
std::string causeText(int error) {
    std::string cause = systemErrorText(error);
    if (!cause.empty() && cause[0] >= 'A' && cause[0] <= 'Z')
        cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
    return cause;
}

// The same for the log, whose lines are French whatever the interface says.
std::string loggedCause(int error) {
    if (error == AtomicFile::tooLarge) return "trop volumineux";
    if (error == AtomicFile::notRegular) return "pas un fichier ordinaire";
    return "erreur " + std::to_string(error);
}

// A sign-in file's bytes, or nothing when there is none. A file that is there
// but cannot be read is told as such, naming it: "not signed in" would send
// the user to sign in again for nothing.
std::optional<std::string> readSignInFile(const std::filesystem::path& file, const std::string& product,
                                          const std::string& label) {
    int error = 0;
    auto data = AtomicFile::read(file, error, UsageFetcher::credentialsLimit);
    if (data || error == ENOENT || error == ENOTDIR) return data;
    const std::string shown = UsageFetcher::shownPath(file);
    UsageLog::write(label + ": " + shown + " illisible (" + loggedCause(error) + ")");
    throw UsageError::notSignedIn(tr(
        "Impossible de lire la connexion " + product + " dans " + shown + "\u00a0: " + causeText(error) + ".",
        "Can't read the " + product + " sign-in in " + shown + ": " + causeText(error) + "."));
}

} // namespace

std::string UsageFetcher::send(const UsageRequest& request, const std::string& expiredHint,
                               const std::string& label) {
    for (const auto& [name, value] : request.headers) {
        if (!isSafeHeaderText(name) || !isSafeHeaderText(value)) {
            UsageLog::write(label + ": en-tête invalide, requête non envoyée");
            throw UsageError::unreadable();
        }
    }

    initCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        UsageLog::write(label + ": erreur réseau " + curl_easy_strerror(CURLE_FAILED_INIT));
        throw UsageError::network(UsageError::NetworkFailure::other);
    }
    CURL* curl = handle.get();

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (!extended) {
            UsageLog::write(label + ": erreur réseau " + curl_easy_strerror(CURLE_OUT_OF_MEMORY));
            throw UsageError::network(UsageError::NetworkFailure::other);
        }
        headers.release();
        headers.reset(extended);
    }

    std::string body;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // The bearer token only ever goes to a host whose certificate and name check out.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        std::string description = errorBuffer[0] ? std::string(errorBuffer) : curl_easy_strerror(code);
        UsageLog::write(label + ": erreur réseau " + description);
        throw UsageError::network(networkFailure(code));
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    UsageLog::write(label + ": HTTP " + std::to_string(status) + ", clés = " + UsageLog::keys(body));
    if (status == 200) return body;
    if (status == 401 || status == 403) throw UsageError::expired(expiredHint);
    throw UsageError::http(static_cast<int>(status));
}

UsageError::NetworkFailure UsageFetcher::networkFailure(int curlCode) {
    using Failure = UsageError::NetworkFailure;
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Failure::couldNotResolve;
    case CURLE_COULDNT_CONNECT:
        return Failure::couldNotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::timedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return Failure::tls;
    default:
        return Failure::other;
    }
}

std::optional<std::string> UsageFetcher::runSecurity(const std::vector<std::string>& arguments,
                                                     double timeout, const std::string& program) {
    auto result = ChildProcess::run(program, arguments, millisecondsFrom(timeout));
    if (!result || result->exitStatus != 0) return std::nullopt;
    return std::move(result->output);
}

std::vector<std::filesystem::path> UsageFetcher::claudeCandidates() {
    const std::string home = QuillmetPaths::homeFolder().string();
    std::vector<std::filesystem::path> candidates = {"/opt/homebrew/bin/claude", "/usr/local/bin/claude",
                                                     home + "/.local/bin/claude",
                                                     home + "/.claude/local/claude"};
    auto add = [&](const std::filesystem::path& folder) {
        // Relative PATH entries would depend on our working folder.
        if (!folder.is_absolute()) return;
        const auto candidate = folder / "claude";
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(candidate);
    };
    if (auto path = environment("PATH"))
        for (std::string_view folder : Text::nonEmptyParts(*path, ':'))
            add(folder);
    add(std::filesystem::path(home) / ".npm-global" / "bin");
    for (const char* prefix : {"npm_config_prefix", "NPM_CONFIG_PREFIX"})
        if (auto folder = environment(prefix)) add(std::filesystem::path(*folder) / "bin");

    // nvm keeps one folder per node version; the newest is the likeliest one.
    const std::filesystem::path nvm = environment("NVM_DIR").value_or(home + "/.nvm");
    std::vector<std::pair<std::vector<long>, std::filesystem::path>> versions;
    std::error_code error;
    for (std::filesystem::directory_iterator it(nvm / "versions" / "node", error), end; !error && it != end;
         it.increment(error)) {
        std::vector<long> numbers;
        std::string name = it->path().filename().string();
        if (Text::startsWith(name, "v")) name.erase(0, 1);
        size_t start = 0;
        while (start <= name.size()) {
            size_t stop = name.find('.', start);
            if (stop == std::string::npos) stop = name.size();
            numbers.push_back(std::strtol(name.substr(start, stop - start).c_str(), nullptr, 10));
            start = stop + 1;
        }
        versions.emplace_back(std::move(numbers), it->path() / "bin");
    }
    std::sort(versions.begin(), versions.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& version : versions)
        add(version.second);
    return candidates;
}

std::optional<std::filesystem::path> UsageFetcher::claudeBinary(const UsageFetchSettings& settings) {
    const std::vector<std::filesystem::path> candidates =
        settings.claudeCandidates ? *settings.claudeCandidates : claudeCandidates();
    for (const auto& candidate : candidates) {
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> UsageFetcher::runClaude(const std::vector<std::string>& arguments, double timeout,
                                                   const UsageFetchSettings& settings) {
    auto binary = claudeBinary(settings);
    if (!binary) return std::nullopt;
    auto result = ChildProcess::run(binary->string(), arguments, millisecondsFrom(timeout));
    if (!result) return std::nullopt;
    return std::move(result->output);
}

std::string UsageFetcher::claudeVersion(const UsageFetchSettings& settings) {
    auto output = runClaude({"--version"}, 3, settings);
    if (!output) return defaultClaudeVersion;
    auto word = versionWord(*output);
    return word ? *word : defaultClaudeVersion;
}

std::optional<std::string> UsageFetcher::versionWord(std::string_view output) {
    if (output.size() > static_cast<size_t>(INT32_MAX) || !Text::isValidUTF8(output)) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(output.data());
    int32_t length = static_cast<int32_t>(output.size());

    // The first word, split at any white space: the output's line end never
    // reaches the User-Agent header.
    int32_t i = 0;
    int32_t start = -1;
    int32_t end = length;
    while (i < length) {
        int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        bool space = u_isUWhiteSpace(c);
        if (start < 0 && !space) start = at;
        if (start >= 0 && space) {
            end = at;
            break;
        }
    }
    if (start < 0) return std::nullopt;

    bool first = true;
    for (int32_t j = start; j < end;) {
        UChar32 c;
        U8_NEXT(bytes, j, end, c);
        // Any other control character (an escape, a NUL) makes the output unusable.
        if (u_charType(c) == U_CONTROL_CHAR) return std::nullopt;
        if (first && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) return std::nullopt;
        first = false;
    }
    return std::string(output.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::optional<std::string> UsageFetcher::claudeAuthMethod(const UsageFetchSettings& settings) {
    auto output = runClaude({"auth", "status", "--json"}, 15, settings);
    if (!output) return std::nullopt;
    auto answer = nlohmann::json::parse(*output, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
    auto method = answer.find("authMethod");
    if (method == answer.end() || !method->is_string()) return std::nullopt;
    return method->get<std::string>();
}

std::optional<std::string> UsageFetcher::readClaudeCredentialData(const UsageFetchSettings& settings) {
    if (isExecutableFile(settings.securityTool)) {
        if (auto keychain = readClaudeKeychain(settings)) return keychain;
    }
    const std::filesystem::path path = claudeCredentialsFile();
    auto file = readSignInFile(path, "Claude Code", "claude");
    UsageLog::write("claude: " + shownPath(path) + (file ? " lu" : " absent"));
    return file;
}

std::filesystem::path UsageFetcher::claudeConfigFolder() {
    if (auto folder = environment("CLAUDE_CONFIG_DIR");
        folder && std::filesystem::path(*folder).is_absolute())
        return *folder;
    return QuillmetPaths::homeFolder() / ".claude";
}

std::filesystem::path UsageFetcher::claudeCredentialsFile() {
    return claudeConfigFolder() / ".credentials.json";
}

std::string UsageFetcher::shownPath(const std::filesystem::path& path) {
    std::string home = QuillmetPaths::homeFolder().lexically_normal().string();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    const std::string full = path.lexically_normal().string();
    if (home.size() > 1 && full.size() > home.size() && Text::startsWith(full, home) &&
        full[home.size()] == '/')
        return "~" + full.substr(home.size());
    return full;
}

std::optional<std::string> UsageFetcher::readClaudeKeychain(const UsageFetchSettings& settings) {
    auto withAccount =
        runSecurity({"find-generic-password", "-s", claudeKeychainService, "-a", loginName(), "-w"},
                    keychainTimeout, settings.securityTool);
    if (withAccount && !withAccount->empty()) {
        UsageLog::write("claude: trousseau lu (avec compte)");
        return withAccount;
    }
    auto anyAccount = runSecurity({"find-generic-password", "-s", claudeKeychainService, "-w"},
                                  keychainTimeout, settings.securityTool);
    if (anyAccount && !anyAccount->empty()) {
        UsageLog::write("claude: trousseau lu (sans compte)");
        return anyAccount;
    }
    UsageLog::write("claude: lecture du trousseau impossible (refus, délai ou élément absent)");
    return std::nullopt;
}

std::filesystem::path UsageFetcher::codexAuthFile() {
    // CODEX_HOME is a path as Codex itself takes it: no "~" expansion.
    if (auto folder = environment("CODEX_HOME")) return std::filesystem::path(*folder) / "auth.json";
    return QuillmetPaths::homeFolder() / ".codex" / "auth.json";
}

std::filesystem::path UsageFetcher::grokAuthFile() {
    if (auto folder = environment("GROK_HOME")) {
        std::string value = *folder;
        if (value == "~") {
            value = QuillmetPaths::homeFolder().string();
        } else if (Text::startsWith(value, "~/")) {
            value = QuillmetPaths::homeFolder().string() + value.substr(1);
        }
        return std::filesystem::path(value) / "auth.json";
    }
    return QuillmetPaths::homeFolder() / ".grok" / "auth.json";
}

void UsageFetcher::resetCachedClaudeVersionForTesting() {
    std::lock_guard lock(versionMutex);
    cachedClaudeVersion.reset();
}

UsageSnapshot UsageFetcher::fetchClaude(const UsageFetchSettings& settings) {
    auto data = readClaudeCredentialData(settings);
    if (!data) {
#ifdef __APPLE__
        throw UsageError::notSignedIn(tr(
            "Impossible de lire la connexion Claude Code dans le trousseau. Si macOS a demandé l'accès, "
            "clique sur "
            "« Toujours autoriser » puis ↻.",
            "Can't read the Claude Code sign-in from the keychain. If macOS asked for access, click \"Always "
            "Allow\", then ↻."));
#else
        const std::string place = shownPath(claudeCredentialsFile());
        throw UsageError::notSignedIn(
            tr("Connexion Claude Code introuvable. Sous Linux, Claude Code la garde dans " + place +
                   "\u00a0: lance claude, puis /login avec ton compte Claude, et clique sur ↻.",
               "No Claude Code sign-in found. On Linux, Claude Code keeps it in " + place +
                   ": run claude, then /login with your Claude account, and click ↻."));
#endif
    }

    auto credentials = UsageParser::claudeCredentials(*data);
    if (!credentials) {
        UsageLog::write("claude: identifiants illisibles, clés = " + UsageLog::keys(*data));
        if (claudeAuthMethod(settings) == std::optional<std::string>("api_key")) {
            UsageLog::write("claude: Claude Code est connecté par clé API (Console)");
            throw UsageError::notSignedIn(tr("Claude Code est connecté avec une clé API (Console) : la "
                                             "facturation se fait au token, il n'y a "
                                             "pas de limites de session ni de semaine à afficher. Pour les "
                                             "voir, connecte Claude Code à ton "
                                             "abonnement Pro/Max : claude → /login → compte Claude.",
                                             "Claude Code is signed in with an API key (Console), billed per "
                                             "token, so there are no session or "
                                             "weekly limits to show. To see them, sign Claude Code in with "
                                             "your Pro/Max subscription: claude → "
                                             "/login → Claude account."));
        }
        throw UsageError::notSignedIn(
            tr("Pas de connexion par abonnement Claude trouvée. Lance claude puis /login avec ton compte "
               "Claude.",
               "No Claude subscription sign-in found. Run claude, then /login with your Claude account."));
    }

    auto now = Clock::now();
    if (credentials->expiresAt && *credentials->expiresAt < now) {
        double elapsed = std::chrono::duration<double>(now.time_since_epoch()).count() -
                         std::chrono::duration<double>(credentials->expiresAt->time_since_epoch()).count();
        // Held below any integer limit before the conversion (only a corrupt record gets near it).
        double minutes = std::clamp(std::trunc(elapsed / 60), 0.0, 1.0e15);
        UsageLog::write("claude: jeton expiré depuis " + std::to_string(static_cast<long long>(minutes)) +
                        " min");
        throw UsageError::expired(tr("Jeton Claude expiré. Lance claude une fois pour le rafraîchir.",
                                     "Claude token expired. Run claude once to refresh it."));
    }

    std::string version;
    {
        std::unique_lock lock(versionMutex);
        if (cachedClaudeVersion) {
            version = *cachedClaudeVersion;
        } else {
            lock.unlock();
            version = claudeVersion(settings);
            lock.lock();
            if (!cachedClaudeVersion) cachedClaudeVersion = version;
            version = *cachedClaudeVersion;
        }
    }

    UsageRequest request;
    request.url = settings.anthropicAPI + "/api/oauth/usage";
    request.headers = {{"Authorization", bearer(credentials->token)},
                       {"Accept", "application/json"},
                       {"anthropic-beta", "oauth-2025-04-20"},
                       {"User-Agent", "claude-cli/" + version + " (external, cli)"}};
    std::string body = send(request,
                            tr("Jeton Claude refusé. Lance claude une fois pour le rafraîchir.",
                               "Claude token rejected. Run claude once to refresh it."),
                            "claude");
    try {
        return UsageParser::parseClaude(body, credentials->plan, Clock::now());
    } catch (const UsageError&) {
        UsageLog::write("claude: réponse non reconnue, clés = " + UsageLog::keys(body));
        throw;
    }
}

UsageSnapshot UsageFetcher::fetchCodex(const UsageFetchSettings& settings) {
    auto data = readSignInFile(codexAuthFile(), "Codex", "codex");
    auto credentials = data ? UsageParser::codexCredentials(*data) : std::nullopt;
    if (!credentials) {
        throw UsageError::notSignedIn(
            tr("Connexion Codex introuvable. Lance codex login avec ton compte ChatGPT.",
               "No Codex sign-in found. Run codex login with your ChatGPT account."));
    }

    UsageRequest request;
    request.url = settings.chatGPTBackend + "/backend-api/wham/usage";
    request.headers = {{"Authorization", bearer(credentials->token)},
                       {"Accept", "application/json"},
                       {"User-Agent", "Quillmet"}};
    if (credentials->accountID) request.headers.emplace_back("ChatGPT-Account-Id", *credentials->accountID);
    std::string body = send(request,
                            tr("Jeton Codex refusé. Lance codex une fois pour le rafraîchir.",
                               "Codex token rejected. Run codex once to refresh it."),
                            "codex");
    return UsageParser::parseCodex(body, Clock::now());
}

UsageSnapshot UsageFetcher::fetchGrok(const UsageFetchSettings& settings) {
    auto data = readSignInFile(grokAuthFile(), "Grok", "grok");
    auto credentials = data ? UsageParser::grokCredentials(*data, settings.grokIssuer) : std::nullopt;
    if (!credentials) {
#ifdef __APPLE__
        throw UsageError::notSignedIn(tr("Grok Build n'est pas connecté sur ce Mac. Installe la CLI "
                                         "officielle grok d'xAI, connecte-toi avec ton "
                                         "compte SuperGrok, puis clique sur ↻.",
                                         "Grok Build isn't signed in on this Mac. Install xAI's grok CLI, "
                                         "sign in with your SuperGrok account, "
                                         "then click ↻."));
#else
        throw UsageError::notSignedIn(
            tr("Grok Build n’est pas connecté sur cet ordinateur. Installe la CLI "
               "officielle grok d’xAI, connecte-toi avec ton compte SuperGrok, puis "
               "clique sur ↻.",
               "Grok Build isn't signed in on this computer. Install xAI's grok CLI, "
               "sign in with your SuperGrok account, then click ↻."));
#endif
    }
    if (credentials->expiresAt && *credentials->expiresAt < Clock::now()) {
        throw UsageError::expired(tr("Jeton Grok expiré. Lance grok une fois pour le rafraîchir.",
                                     "Grok token expired. Run grok once to refresh it."));
    }

    UsageRequest request;
    request.url = settings.grokCLIProxy + "/v1/billing?format=credits";
    request.headers = {{"Authorization", bearer(credentials->token)},
                       {"x-xai-token-auth", "xai-grok-cli"},
                       {"Accept", "application/json"},
                       {"User-Agent", "Quillmet"}};
    std::string body = send(request,
                            tr("Jeton Grok refusé. Lance grok une fois pour le rafraîchir.",
                               "Grok token rejected. Run grok once to refresh it."),
                            "grok");
    return UsageParser::parseGrok(body, credentials->plan, Clock::now());
}

UsageSnapshot UsageFetcher::fetch(UsageProvider provider, const UsageFetchSettings& settings) {
    switch (provider) {
    case UsageProvider::claude:
        return fetchClaude(settings);
    case UsageProvider::codex:
        return fetchCodex(settings);
    case UsageProvider::cursor:
        return fetchCursor();
    case UsageProvider::grok:
        return fetchGrok(settings);
    }
    throw UsageError::unreadable();
}

} // namespace quillmet
