#include <gtest/gtest.h>
#include <sys/stat.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ChildProcess.h"
#include "L10n.h"
#include "LocalHTTPServer.h"
#include "TempDir.h"
#include "UsageFetcher.h"

using namespace quillmet;
using namespace std::chrono_literals;
using test::LocalHTTPServer;

namespace {

const std::string claudeAnswer = R"({"five_hour":{"utilization":37.5,"resets_at":"2026-03-14T09:26:53Z"}})";
const std::string codexAnswer = R"({"plan_type":"plus","rate_limit":{"primary_window":{"used_percent":12}}})";
const std::string grokAnswer = R"({"config":{"creditUsagePercent":12.5}})";

// Sets or clears an environment variable for the life of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    ~ScopedEnv() { set(saved_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> saved_;
};

std::string claudeRecord(const std::string& token, std::optional<int64_t> expiresAtMs = std::nullopt) {
    std::string record = R"({"claudeAiOauth":{"accessToken":")" + token + R"(","subscriptionType":"max")";
    if (expiresAtMs) record += R"(,"expiresAt":)" + std::to_string(*expiresAtMs);
    return record + "}}";
}

int64_t millisecondsFromNow(std::chrono::seconds offset) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               (std::chrono::system_clock::now() + offset).time_since_epoch())
        .count();
}

// A loopback socket that listens on a free port.
int listeningSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
        ADD_FAILURE() << "no loopback listener";
    return fd;
}

uint16_t portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

UsageError errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const UsageError& error) {
        return error;
    }
    ADD_FAILURE() << "no UsageError thrown";
    return UsageError::http(-1);
}

class UsageFetcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(home_.path() / ".quillmet");
        UsageFetcher::resetCachedClaudeVersionForTesting();
        settings.anthropicAPI = server.baseURL();
        settings.chatGPTBackend = server.baseURL();
        settings.grokCLIProxy = server.baseURL();
        settings.securityTool = (home_ / "security").string();
        settings.claudeCandidates = std::vector<std::filesystem::path>{};
        keychain(std::nullopt, std::nullopt);
    }
    void TearDown() override { L10n::setEnglishForTesting(true); }

    const std::filesystem::path& home() const { return home_.path(); }
    std::string log() const { return test::readFile(home() / ".quillmet" / "usage.log"); }

    std::filesystem::path script(const std::string& name, const std::string& body) {
        auto path = home() / name;
        test::writeFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // A fake `security`: what it prints for the read with an account and for the one without.
    void keychain(std::optional<std::string> withAccount, std::optional<std::string> withoutAccount) {
        auto branch = [](const std::optional<std::string>& data) {
            return data ? "printf '%s' '" + *data + "'; exit 0"
                        : std::string("echo 'not found' >&2; exit 44");
        };
        script("security", "case \" $* \" in\n  *' -a '*) " + branch(withAccount) + " ;;\n  *) " +
                               branch(withoutAccount) + " ;;\nesac\n");
    }

    // A fake `claude` tool at the first place looked at.
    void claudeTool(const std::string& version, const std::string& authJSON) {
        auto path = script("claude", "if [ \"$1\" = --version ]; then printf '%s' '" + version +
                                         "'; exit 0; fi\nprintf '%s' '" + authJSON + "'\nexit 1\n");
        settings.claudeCandidates = std::vector<std::filesystem::path>{home() / "missing-claude", path};
    }

    ScopedEnv homeEnv_{"HOME", std::nullopt};
    test::TempDir home_;
    ScopedEnv realHome_{"HOME", home_.path().string()};
    ScopedEnv codexHome_{"CODEX_HOME", std::nullopt};
    ScopedEnv claudeConfig_{"CLAUDE_CONFIG_DIR", std::nullopt};
    ScopedEnv grokHome_{"GROK_HOME", std::nullopt};

public:
    LocalHTTPServer server;
    UsageFetchSettings settings;
};

} // namespace

TEST_F(UsageFetcherTest, SendMapsStatusesAndLogsKeys) {
    struct Case {
        int status;
        std::string body;
        std::optional<UsageError> error;
        std::string logLine;
    };
    const Case cases[] = {
        {200, R"({"b":1,"a":2})", std::nullopt, "t: HTTP 200, clés = a,b"},
        {401, R"({"error":"x"})", UsageError::expired("hint"), "t: HTTP 401, clés = error"},
        {403, "<html>", UsageError::expired("hint"), "t: HTTP 403, clés = non-JSON (6 octets)"},
        {429, "", UsageError::http(429), "t: HTTP 429, clés = non-JSON (0 octets)"},
        {204, "", UsageError::http(204), "t: HTTP 204, clés = non-JSON (0 octets)"},
        {500, "{}", UsageError::http(500), "t: HTTP 500, clés = \n"},
    };
    for (const auto& c : cases) {
        server.respond(c.status, c.body);
        UsageRequest request;
        request.url = server.baseURL() + "/x";
        if (c.error) {
            EXPECT_EQ(errorOf([&] { UsageFetcher::send(request, "hint", "t"); }), *c.error) << c.status;
        } else {
            EXPECT_EQ(UsageFetcher::send(request, "hint", "t"), c.body);
        }
        EXPECT_NE(log().find(c.logLine), std::string::npos) << c.status << "\n" << log();
    }
    EXPECT_EQ(UsageError::http(429).errorDescription(), "Too many requests, will retry later.");
}

// Each failure is worded in the interface's language from its kind; curl's
// own English text, with its addresses and timings, goes to the log alone.
TEST_F(UsageFetcherTest, SendReportsTransportFailuresInTheUsersLanguage) {
    using Failure = UsageError::NetworkFailure;
    std::string closedURL;
    {
        LocalHTTPServer gone;
        closedURL = gone.baseURL();
    }
    // A listener that never accepts: the request goes out and no answer comes.
    const int stalled = listeningSocket();
    const std::string stalledURL = "http://127.0.0.1:" + std::to_string(portOf(stalled));
    // Asked for TLS, a server that answers in plain HTTP at once.
    const int plain = listeningSocket();
    const std::string tlsURL = "https://127.0.0.1:" + std::to_string(portOf(plain));
    std::thread answering([plain] {
        for (int asked = 0; asked < 2; ++asked) { // once in each language
            const int client = ::accept(plain, nullptr, nullptr);
            if (client < 0) return;
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] ssize_t written = ::write(client, answer.data(), answer.size());
            ::close(client);
        }
    });

    struct Case {
        std::string url;
        Failure failure;
        std::string english, french, curlWords;
    };
    const Case cases[] = {
        {closedURL, Failure::couldNotConnect, "Network unavailable: could not connect to the server.",
         "Réseau indisponible : connexion au serveur impossible.", "Failed to connect"},
        {stalledURL, Failure::timedOut, "Network unavailable: the server did not answer in time.",
         "Réseau indisponible : le serveur n'a pas répondu à temps.", "timed out"},
        {tlsURL, Failure::tls, "Network unavailable: the secure connection (TLS) failed.",
         "Réseau indisponible : la connexion sécurisée (TLS) a échoué.", "SSL"},
    };
    for (bool english : {true, false}) {
        L10n::setEnglishForTesting(english);
        for (const auto& c : cases) {
            UsageRequest request;
            request.url = c.url + "/x";
            request.timeout = 300ms;
            const std::string before = log();
            UsageError error = errorOf([&] { UsageFetcher::send(request, "hint", "cursor"); });
            EXPECT_EQ(error, UsageError::network(c.failure)) << c.url;
            EXPECT_EQ(error.errorDescription(), english ? c.english : c.french) << c.url;
            const std::string line = log().substr(before.size());
            EXPECT_NE(line.find(" cursor: erreur réseau "), std::string::npos) << line;
            EXPECT_NE(line.find(c.curlWords), std::string::npos) << line;
        }
    }
    answering.join();
    ::close(stalled);
    ::close(plain);
}

TEST(UsageFetcher, CurlCodesByKindOfFailure) {
    using Failure = UsageError::NetworkFailure;
    const std::pair<CURLcode, Failure> cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, Failure::couldNotResolve},
        {CURLE_COULDNT_RESOLVE_PROXY, Failure::couldNotResolve},
        {CURLE_COULDNT_CONNECT, Failure::couldNotConnect},
        {CURLE_OPERATION_TIMEDOUT, Failure::timedOut},
        {CURLE_SSL_CONNECT_ERROR, Failure::tls},
        {CURLE_PEER_FAILED_VERIFICATION, Failure::tls},
        {CURLE_SSL_CACERT_BADFILE, Failure::tls},
        {CURLE_SSL_CERTPROBLEM, Failure::tls},
        {CURLE_RECV_ERROR, Failure::other},
        {CURLE_GOT_NOTHING, Failure::other},
        {CURLE_OUT_OF_MEMORY, Failure::other},
    };
    for (const auto& [code, failure] : cases)
        EXPECT_EQ(UsageFetcher::networkFailure(code), failure) << curl_easy_strerror(code);
}

TEST_F(UsageFetcherTest, SendPostsBodyAndHeadersInOrder) {
    UsageRequest request;
    request.method = "POST";
    request.url = server.baseURL() + "/api/dashboard/get-sand-usage-status";
    request.headers = {{"Cookie", "c=1"}, {"Accept", "application/json"}, {"User-Agent", "Quillmet"}};
    request.body = "{}";
    UsageFetcher::send(request, "", "cursor-grok-bot");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& got = requests[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/api/dashboard/get-sand-usage-status");
    EXPECT_EQ(got.body, "{}");
    EXPECT_EQ(got.header("User-Agent"), "Quillmet");
    EXPECT_LT(got.headerIndex("Cookie"), got.headerIndex("Accept"));
    EXPECT_LT(got.headerIndex("Accept"), got.headerIndex("User-Agent"));
}

TEST_F(UsageFetcherTest, SendRefusesAHeaderThatWouldSplitTheRequest) {
    UsageRequest request;
    request.url = server.baseURL() + "/x";
    request.headers = {{"Authorization", "Bearer a\r\nX-Injected: 1"}};
    EXPECT_EQ(errorOf([&] { UsageFetcher::send(request, "", "codex"); }), UsageError::unreadable());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(log().find("X-Injected"), std::string::npos);
}

TEST_F(UsageFetcherTest, SendDoesNotFollowRedirects) {
    server.setHandler([](const LocalHTTPServer::Request&) {
        return LocalHTTPServer::Response{302, "", {{"Location", "http://127.0.0.1:9/elsewhere"}}};
    });
    UsageRequest request;
    request.url = server.baseURL() + "/x";
    request.headers = {{"Authorization", "Bearer secret"}};
    EXPECT_EQ(errorOf([&] { UsageFetcher::send(request, "", "claude"); }), UsageError::http(302));
}

TEST_F(UsageFetcherTest, RunSecurityTakesOutputOnlyOnSuccess) {
    auto ok = script("ok", "printf 'secret-data'\n");
    auto failing = script("failing", "printf 'partial'; exit 1\n");
    auto arguments = script("arguments", "printf '%s|' \"$@\"\n");
    EXPECT_EQ(UsageFetcher::runSecurity({}, 5, ok.string()), "secret-data");
    EXPECT_EQ(UsageFetcher::runSecurity({}, 5, failing.string()), std::nullopt);
    EXPECT_EQ(UsageFetcher::runSecurity({"a b", "$HOME", ";", "'"}, 5, arguments.string()), "a b|$HOME|;|'|");
    EXPECT_EQ(UsageFetcher::runSecurity({"find-generic-password"}, 5, (home() / "absent").string()),
              std::nullopt);
    EXPECT_EQ(UsageFetcher::runSecurity({"find-generic-password"}, 5), std::nullopt); // no such tool on Linux
}

TEST_F(UsageFetcherTest, ChildOutlivingItsTimeOutIsKilledAndReaped) {
    auto marker = home() / "survivor";
    auto slow = script("slow", "printf 'early'\nsleep 2\ntouch '" + marker.string() + "'\n");
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(UsageFetcher::runSecurity({}, 0.3, slow.string()), std::nullopt);
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 3s);
    int status = 0;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // Its own child (the sleep) went with it.
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(UsageFetcherTest, ChildProcessCapturesLargeOutput) {
    auto chatty = script("chatty", "head -c 300000 /dev/zero | tr '\\0' 'x'\n");
    auto result = ChildProcess::run(chatty.string(), {}, 5s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitStatus, 0);
    EXPECT_EQ(result->output.size(), 300000u);
}

TEST_F(UsageFetcherTest, ClaudeToolQueries) {
    EXPECT_EQ(UsageFetcher::claudeBinary(settings), std::nullopt);
    EXPECT_EQ(UsageFetcher::claudeVersion(settings), "2.1.0");
    EXPECT_EQ(UsageFetcher::claudeAuthMethod(settings), std::nullopt);

    struct Case {
        std::string output;
        std::string version;
    };
    const Case cases[] = {
        {"1.2.3 build 7\n", "1.2.3"}, {"2.0.14 (Claude Code)\n", "2.0.14"}, {"  3.1 x", "3.1"},
        {"1.2.3\n", "1.2.3"},         {"error: not logged in", "2.1.0"},    {"", "2.1.0"},
    };
    for (const auto& c : cases) {
        claudeTool(c.output, "{}");
        EXPECT_EQ(UsageFetcher::claudeVersion(settings), c.version) << c.output;
    }
    claudeTool("1", R"({"authMethod":"api_key","loggedIn":true})");
    EXPECT_EQ(UsageFetcher::claudeBinary(settings), home() / "claude");
    EXPECT_EQ(UsageFetcher::claudeAuthMethod(settings), "api_key"); // despite exit status 1
    claudeTool("1", R"({"authMethod":3})");
    EXPECT_EQ(UsageFetcher::claudeAuthMethod(settings), std::nullopt);
}

TEST_F(UsageFetcherTest, ClaudeFromKeychainWithAccount) {
    keychain(claudeRecord("tok-with-account"), claudeRecord("tok-any"));
    test::writeFile(home() / ".claude" / ".credentials.json", claudeRecord("tok-file"));
    server.respond(200, claudeAnswer);

    auto snapshot = UsageFetcher::fetch(UsageProvider::claude, settings);
    EXPECT_EQ(snapshot.provider, UsageProvider::claude);
    EXPECT_EQ(snapshot.plan, "Max");
    ASSERT_EQ(snapshot.windows.size(), 1u);
    EXPECT_EQ(snapshot.windows[0].usedPercent, 37.5);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& got = requests[0];
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/api/oauth/usage");
    EXPECT_EQ(got.header("Authorization"), "Bearer tok-with-account");
    EXPECT_EQ(got.header("Accept"), "application/json");
    EXPECT_EQ(got.header("anthropic-beta"), "oauth-2025-04-20");
    EXPECT_EQ(got.header("User-Agent"), "claude-cli/2.1.0 (external, cli)");
    EXPECT_LT(got.headerIndex("Authorization"), got.headerIndex("anthropic-beta"));

    std::string text = log();
    EXPECT_NE(text.find(" claude: trousseau lu (avec compte)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("credentials.json"), std::string::npos) << text;
    EXPECT_NE(text.find(" claude: HTTP 200, clés = five_hour\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("tok-"), std::string::npos) << text;
}

TEST_F(UsageFetcherTest, ClaudeFromKeychainWithoutAccountThenFile) {
    keychain(std::nullopt, claudeRecord("tok-any"));
    server.respond(200, claudeAnswer);
    UsageFetcher::fetchClaude(settings);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer tok-any");
    EXPECT_NE(log().find(" claude: trousseau lu (sans compte)\n"), std::string::npos);

    keychain(std::nullopt, std::nullopt);
    test::writeFile(home() / ".claude" / ".credentials.json", claudeRecord("tok-file"));
    UsageFetcher::fetchClaude(settings);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer tok-file");
    std::string text = log();
    EXPECT_NE(text.find(" claude: lecture du trousseau impossible (refus, délai ou élément absent)\n"),
              std::string::npos);
    EXPECT_NE(text.find(" claude: ~/.claude/.credentials.json lu\n"), std::string::npos);
    EXPECT_EQ(text.find("tok-"), std::string::npos) << text;
}

TEST_F(UsageFetcherTest, ClaudeWithoutAnySignIn) {
    const UsageError notFound = UsageError::notSignedIn(
        "No Claude Code sign-in found. On Linux, Claude Code keeps it in ~/.claude/.credentials.json: run "
        "claude, then /login with your Claude account, and click ↻.");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }), notFound);
    std::string text = log();
    EXPECT_NE(text.find(" claude: lecture du trousseau impossible (refus, délai ou élément absent)\n"),
              std::string::npos);
    EXPECT_NE(text.find(" claude: ~/.claude/.credentials.json absent\n"), std::string::npos);
    EXPECT_EQ(server.requestCount(), 0u);

    L10n::setEnglishForTesting(false);
    EXPECT_EQ(
        errorOf([&] { UsageFetcher::fetchClaude(settings); }).errorDescription(),
        "Connexion Claude Code introuvable. Sous Linux, Claude Code la garde dans "
        "~/.claude/.credentials.json\u00a0: lance claude, puis /login avec ton compte Claude, et clique sur "
        "↻.");
}

TEST_F(UsageFetcherTest, WithoutTheKeychainToolOnlyTheFileIsRead) {
    std::filesystem::remove(home() / ".quillmet" / "usage.log");
    settings.securityTool = (home() / "no-such-security").string();
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }).kind(), UsageError::Kind::notSignedIn);
    std::string text = log();
    EXPECT_EQ(text.find("trousseau"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find(" claude: ~/.claude/.credentials.json absent\n"), std::string::npos) << text;

    test::writeFile(home() / ".claude" / ".credentials.json", claudeRecord("tok-file"));
    server.respond(200, claudeAnswer);
    UsageFetcher::fetchClaude(settings);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer tok-file");
}

TEST_F(UsageFetcherTest, ClaudeIsLookedForOnThePathAndInNpmPlaces) {
    const std::string h = home().string();
    ScopedEnv path("PATH", "/usr/bin:relative/bin::" + h + "/tools:/usr/local/bin");
    ScopedEnv prefix("npm_config_prefix", h + "/prefix");
    ScopedEnv upperPrefix("NPM_CONFIG_PREFIX", std::nullopt);
    ScopedEnv nvmDir("NVM_DIR", std::nullopt);
    for (const char* version : {"v9.11.2", "v20.10.0", "v18.19.1"})
        std::filesystem::create_directories(home() / ".nvm" / "versions" / "node" / version / "bin");

    const std::vector<std::filesystem::path> expected = {
        "/opt/homebrew/bin/claude",
        "/usr/local/bin/claude",
        h + "/.local/bin/claude",
        h + "/.claude/local/claude",
        "/usr/bin/claude",
        h + "/tools/claude",
        h + "/.npm-global/bin/claude",
        h + "/prefix/bin/claude",
        h + "/.nvm/versions/node/v20.10.0/bin/claude",
        h + "/.nvm/versions/node/v18.19.1/bin/claude",
        h + "/.nvm/versions/node/v9.11.2/bin/claude",
    };
    EXPECT_EQ(UsageFetcher::claudeCandidates(), expected);

    // Installed by npm under nvm: found, and its version reaches the User-Agent.
    settings.claudeCandidates.reset();
    if (UsageFetcher::claudeBinary(settings)) GTEST_SKIP() << "a claude tool is installed system-wide";
    auto tool = script(".nvm/versions/node/v18.19.1/bin/claude",
                       "[ \"$1\" = --version ] && printf '2.3.4 (Claude Code)\\n'; exit 0\n");
    EXPECT_EQ(UsageFetcher::claudeBinary(settings), tool);
    keychain(claudeRecord("tok"), std::nullopt);
    server.respond(200, claudeAnswer);
    UsageFetcher::fetchClaude(settings);
    EXPECT_EQ(server.requests().back().header("User-Agent"), "claude-cli/2.3.4 (external, cli)");
}

TEST_F(UsageFetcherTest, ClaudeSignInWithoutSubscription) {
    keychain(R"({"primaryApiKey":"sk-ant-api-secret"})", std::nullopt);
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }),
              UsageError::notSignedIn(
                  "No Claude subscription sign-in found. Run claude, then /login with your Claude account."));
    EXPECT_NE(log().find(" claude: identifiants illisibles, clés = primaryApiKey\n"), std::string::npos);

    claudeTool("1.0.0", R"({"authMethod":"api_key"})");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }),
              UsageError::notSignedIn("Claude Code is signed in with an API key (Console), billed per token, "
                                      "so there are no session or "
                                      "weekly limits to show. To see them, sign Claude Code in with your "
                                      "Pro/Max subscription: claude → "
                                      "/login → Claude account."));
    EXPECT_NE(log().find(" claude: Claude Code est connecté par clé API (Console)\n"), std::string::npos);

    claudeTool("1.0.0", R"({"authMethod":"claude.ai"})");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }).value(),
              "No Claude subscription sign-in found. Run claude, then /login with your Claude account.");
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(log().find("secret"), std::string::npos);
}

TEST_F(UsageFetcherTest, ClaudeExpiredTokenIsNotSent) {
    keychain(claudeRecord("tok", millisecondsFromNow(-90s)), std::nullopt);
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }),
              UsageError::expired("Claude token expired. Run claude once to refresh it."));
    EXPECT_NE(log().find(" claude: jeton expiré depuis 1 min\n"), std::string::npos) << log();
    EXPECT_EQ(server.requestCount(), 0u);

    // A corrupt, far-past expiry still ends as expired.
    keychain(claudeRecord("tok", -9000000000000000000), std::nullopt);
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }).kind(), UsageError::Kind::expired);

    keychain(claudeRecord("tok", millisecondsFromNow(3600s)), std::nullopt);
    server.respond(200, claudeAnswer);
    EXPECT_NO_THROW(UsageFetcher::fetchClaude(settings));
}

TEST_F(UsageFetcherTest, ClaudeVersionIsAskedOncePerProcess) {
    keychain(claudeRecord("tok"), std::nullopt);
    server.respond(200, claudeAnswer);
    claudeTool("1.2.3 build 7\n", "{}");
    UsageFetcher::fetchClaude(settings);
    claudeTool("9.9.9\n", "{}");
    UsageFetcher::fetchClaude(settings);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("User-Agent"), "claude-cli/1.2.3 (external, cli)");
    EXPECT_EQ(requests[1].header("User-Agent"), "claude-cli/1.2.3 (external, cli)");
}

TEST_F(UsageFetcherTest, ClaudeRejectionsAndUnreadableAnswers) {
    keychain(claudeRecord("tok"), std::nullopt);
    for (int status : {401, 403}) {
        server.respond(status, "{}");
        EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }),
                  UsageError::expired("Claude token rejected. Run claude once to refresh it."));
    }
    server.respond(200, R"({"five_hour":null,"extra_usage":{}})");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }), UsageError::unreadable());
    EXPECT_NE(log().find(" claude: réponse non reconnue, clés = extra_usage,five_hour\n"), std::string::npos);
}

// A sign-in file that is there but cannot be read is named with its cause,
// in the interface's language, never taken for a missing sign-in; a FIFO in
// its place never blocks the fetch.
TEST_F(UsageFetcherTest, CredentialsThatCannotBeReadAreNamedWithTheirCause) {
    const auto claude = home() / ".claude" / ".credentials.json";
    const auto codex = home() / ".codex" / "auth.json";
    const auto grok = home() / ".grok" / "auth.json";
    for (const auto& file : {claude, codex, grok}) {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
    }
    EXPECT_EQ(
        errorOf([&] { UsageFetcher::fetchClaude(settings); }),
        UsageError::notSignedIn("Can't read the Claude Code sign-in in ~/.claude/.credentials.json: not "
                                "a regular file."));
    EXPECT_NE(log().find(" claude: ~/.claude/.credentials.json illisible (pas un fichier ordinaire)\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(
        errorOf([&] { UsageFetcher::fetchCodex(settings); }),
        UsageError::notSignedIn("Can't read the Codex sign-in in ~/.codex/auth.json: not a regular file."));
    EXPECT_EQ(
        errorOf([&] { UsageFetcher::fetchGrok(settings); }),
        UsageError::notSignedIn("Can't read the Grok sign-in in ~/.grok/auth.json: not a regular file."));

    // Huge (sparse) files: refused by their size, never read.
    for (const auto& file : {claude, codex, grok}) {
        std::filesystem::remove(file);
        test::writeFile(file, "");
        std::filesystem::resize_file(file, 64ull << 30);
    }
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }),
              UsageError::notSignedIn(
                  "Can't read the Claude Code sign-in in ~/.claude/.credentials.json: file too large."));
    EXPECT_NE(log().find(" claude: ~/.claude/.credentials.json illisible (trop volumineux)\n"),
              std::string::npos);
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(
        errorOf([&] { UsageFetcher::fetchCodex(settings); }).errorDescription(),
        "Impossible de lire la connexion Codex dans ~/.codex/auth.json\u00a0: fichier trop volumineux.");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchGrok(settings); }).errorDescription(),
              "Impossible de lire la connexion Grok dans ~/.grok/auth.json\u00a0: fichier trop volumineux.");
    EXPECT_EQ(server.requestCount(), 0u);
}

// Claude Code keeps its sign-in under CLAUDE_CONFIG_DIR when that is set; a
// relative value is not a place.
TEST_F(UsageFetcherTest, ClaudeSignInUnderItsConfigFolder) {
    settings.securityTool = (home() / "no-such-security").string();
    const auto folder = home() / "work" / "claude-config";
    ScopedEnv config("CLAUDE_CONFIG_DIR", folder.string());
    test::writeFile(home() / ".claude" / ".credentials.json", claudeRecord("tok-home"));
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }),
              UsageError::notSignedIn("No Claude Code sign-in found. On Linux, Claude Code keeps it in "
                                      "~/work/claude-config/.credentials.json: run claude, then /login with "
                                      "your Claude account, and click ↻."));
    EXPECT_NE(log().find(" claude: ~/work/claude-config/.credentials.json absent\n"), std::string::npos);

    test::writeFile(folder / ".credentials.json", claudeRecord("tok-config"));
    server.respond(200, claudeAnswer);
    UsageFetcher::fetchClaude(settings);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer tok-config");

    ScopedEnv outside("CLAUDE_CONFIG_DIR", "/nonexistent-claude-config");
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }).errorDescription(),
              "Connexion Claude Code introuvable. Sous Linux, Claude Code la garde dans "
              "/nonexistent-claude-config/.credentials.json\u00a0: lance claude, puis /login avec ton compte "
              "Claude, et clique sur ↻.");

    ScopedEnv relative("CLAUDE_CONFIG_DIR", "work/claude-config");
    EXPECT_EQ(UsageFetcher::claudeCredentialsFile(), home() / ".claude" / ".credentials.json");
    UsageFetcher::fetchClaude(settings);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer tok-home");
}

TEST_F(UsageFetcherTest, CodexSignInAndRequest) {
    ScopedEnv codexHome("CODEX_HOME", (home() / "cx").string());
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchCodex(settings); }),
              UsageError::notSignedIn("No Codex sign-in found. Run codex login with your ChatGPT account."));

    test::writeFile(home() / "cx" / "auth.json",
                    R"({"tokens":{"access_token":"cx-tok","account_id":"acct-1"}})");
    server.respond(200, codexAnswer);
    auto snapshot = UsageFetcher::fetch(UsageProvider::codex, settings);
    EXPECT_EQ(snapshot.provider, UsageProvider::codex);
    EXPECT_EQ(snapshot.plan, "Plus");
    auto got = server.requests().back();
    EXPECT_EQ(got.target, "/backend-api/wham/usage");
    EXPECT_EQ(got.header("Authorization"), "Bearer cx-tok");
    EXPECT_EQ(got.header("Accept"), "application/json");
    EXPECT_EQ(got.header("User-Agent"), "Quillmet");
    EXPECT_EQ(got.header("ChatGPT-Account-Id"), "acct-1");
    EXPECT_LT(got.headerIndex("User-Agent"), got.headerIndex("ChatGPT-Account-Id"));

    test::writeFile(home() / "cx" / "auth.json", R"({"tokens":{"accessToken":"cx-tok"}})");
    UsageFetcher::fetchCodex(settings);
    EXPECT_EQ(server.requests().back().header("ChatGPT-Account-Id"), std::nullopt);

    for (int status : {401, 403}) {
        server.respond(status, "{}");
        EXPECT_EQ(errorOf([&] { UsageFetcher::fetchCodex(settings); }),
                  UsageError::expired("Codex token rejected. Run codex once to refresh it."));
    }
    server.respond(200, "{}");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchCodex(settings); }), UsageError::unreadable());
    EXPECT_EQ(log().find("cx-tok"), std::string::npos);
    EXPECT_EQ(log().find("acct-1"), std::string::npos);
}

TEST_F(UsageFetcherTest, CodexHomeLocations) {
    EXPECT_EQ(UsageFetcher::codexAuthFile(), home() / ".codex" / "auth.json");
    {
        ScopedEnv codexHome("CODEX_HOME", "/tmp/cx");
        EXPECT_EQ(UsageFetcher::codexAuthFile(), std::filesystem::path("/tmp/cx/auth.json"));
    }
    ScopedEnv tilde("CODEX_HOME", "~/cx");
    EXPECT_EQ(UsageFetcher::codexAuthFile(), std::filesystem::path("~/cx/auth.json"));
    test::writeFile(home() / "cx" / "auth.json", R"({"tokens":{"access_token":"t"}})");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchCodex(settings); }).kind(), UsageError::Kind::notSignedIn);
}

TEST_F(UsageFetcherTest, GrokSignInAndRequest) {
    EXPECT_EQ(UsageFetcher::grokAuthFile(), home() / ".grok" / "auth.json");
    {
        ScopedEnv grokHome("GROK_HOME", "~/g");
        EXPECT_EQ(UsageFetcher::grokAuthFile(), home() / "g" / "auth.json");
    }
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchGrok(settings); }),
              UsageError::notSignedIn(
                  "Grok Build isn't signed in on this computer. Install xAI's grok CLI, sign in with "
                  "your SuperGrok account, then click ↻."));
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchGrok(settings); }).errorDescription(),
              "Grok Build n’est pas connecté sur cet ordinateur. Installe la CLI officielle grok d’xAI, "
              "connecte-toi avec ton compte SuperGrok, puis clique sur ↻.");
    L10n::setEnglishForTesting(true);

    test::writeFile(home() / ".grok" / "auth.json",
                    R"({"https://accounts.x.ai/sign-in":{"key":"gk-tok","auth_mode":"oidc"}})");
    server.respond(200, grokAnswer);
    auto snapshot = UsageFetcher::fetch(UsageProvider::grok, settings);
    EXPECT_EQ(snapshot.plan, "SuperGrok");
    auto got = server.requests().back();
    EXPECT_EQ(got.target, "/v1/billing?format=credits");
    EXPECT_EQ(got.header("Authorization"), "Bearer gk-tok");
    EXPECT_EQ(got.header("x-xai-token-auth"), "xai-grok-cli");
    EXPECT_EQ(got.header("Accept"), "application/json");
    EXPECT_EQ(got.header("User-Agent"), "Quillmet");

    for (int status : {401, 403}) {
        server.respond(status, "{}");
        EXPECT_EQ(errorOf([&] { UsageFetcher::fetchGrok(settings); }),
                  UsageError::expired("Grok token rejected. Run grok once to refresh it."));
    }
    server.respond(200, R"({"config":{}})");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchGrok(settings); }),
              UsageError::notSignedIn("Grok doesn't report your usage for this period yet."));
    EXPECT_EQ(log().find("gk-tok"), std::string::npos);
}

TEST_F(UsageFetcherTest, GrokExpiredTokenIsNotSent) {
    ScopedEnv grokHome("GROK_HOME", "~/g");
    test::writeFile(home() / "g" / "auth.json",
                    R"({"https://auth.x.ai/oauth":{"key":"gk","expires_at":"2020-01-01T00:00:00Z"}})");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchGrok(settings); }),
              UsageError::expired("Grok token expired. Run grok once to refresh it."));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(UsageFetcherVersion, FirstWordAtAnyWhiteSpace) {
    struct Case {
        std::string output;
        std::optional<std::string> word;
    };
    const Case cases[] = {
        {"1.2.3 build 7\n", "1.2.3"},
        {"1.2.3\n", "1.2.3"},
        {"1.2.3\r\nX-Injected: 1", "1.2.3"},
        {"1.2.3\tbuild", "1.2.3"},
        {"\n\t 2.0.14 (Claude Code)", "2.0.14"},
        {"1.2.3\xC2\xA0nbsp", "1.2.3"},
        {"\xD9\xA3.1", "\xD9\xA3.1"}, // a numeric character that is not ASCII
        {"1.2.3\x1b[0m", std::nullopt},
        {std::string("1.2\0.3", 6), std::nullopt},
        {"1.2.3\x7f", std::nullopt},
        {"v1.2.3", std::nullopt},
        {"error: not logged in", std::nullopt},
        {"1.2.\xFF", std::nullopt},
        {"", std::nullopt},
        {" \n\r\t", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageFetcher::versionWord(c.output), c.word) << c.output;
}

TEST_F(UsageFetcherTest, VersionLineEndNeverReachesTheUserAgent) {
    keychain(claudeRecord("tok"), std::nullopt);
    server.respond(200, claudeAnswer);
    claudeTool("1.2.3\r\nX-Injected: 1\r\n", "{}");
    UsageFetcher::fetchClaude(settings);
    auto got = server.requests().back();
    EXPECT_EQ(got.header("User-Agent"), "claude-cli/1.2.3 (external, cli)");
    EXPECT_EQ(got.header("X-Injected"), std::nullopt);

    UsageFetcher::resetCachedClaudeVersionForTesting();
    claudeTool("1.2.3\x1b]0;title\x07", "{}");
    UsageFetcher::fetchClaude(settings);
    EXPECT_EQ(server.requests().back().header("User-Agent"), "claude-cli/2.1.0 (external, cli)");
}

TEST_F(UsageFetcherTest, SignInThatWouldSplitAHeaderIsNotSent) {
    keychain(R"({"claudeAiOauth":{"accessToken":"tok\r\nX-Injected: 1"}})", std::nullopt);
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchClaude(settings); }).kind(), UsageError::Kind::notSignedIn);

    test::writeFile(home() / ".codex" / "auth.json",
                    R"({"tokens":{"access_token":"cx","account_id":"acct\nX-Injected: 1"}})");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchCodex(settings); }),
              UsageError::notSignedIn("No Codex sign-in found. Run codex login with your ChatGPT account."));

    test::writeFile(home() / ".grok" / "auth.json", R"({"https://auth.x.ai/oauth":{"key":"gk\r\n"}})");
    EXPECT_EQ(errorOf([&] { UsageFetcher::fetchGrok(settings); }).kind(), UsageError::Kind::notSignedIn);

    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(log().find("X-Injected"), std::string::npos) << log();
}

TEST_F(UsageFetcherTest, AnswerKeysCannotForgeLogLines) {
    server.respond(200, R"json({"a\n2026-01-01T00:00:00Z claude: trousseau lu (avec compte)":1})json");
    UsageRequest request;
    request.url = server.baseURL() + "/x";
    UsageFetcher::send(request, "", "codex");
    std::string text = log();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find(" codex: HTTP 200, clés = a\\n2026-01-01T00:00:00Z claude: trousseau lu"),
              std::string::npos)
        << text;
}

TEST_F(UsageFetcherTest, ChildInheritsNoDescriptor) {
    // A descriptor without close-on-exec, as a socket of the hook server might be.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    ASSERT_EQ(::dup2(leaked, 200), 200);
    ::close(leaked);
    auto probe = script("probe", "if [ -e /proc/$$/fd/200 ]; then printf open; else printf closed; fi\n");
    auto result = ChildProcess::run(probe.string(), {}, 5s);
    ::close(200);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->output, "closed");
}

TEST_F(UsageFetcherTest, ChildIgnoringTerminationIsKilledWithWhatItStarted) {
    auto pids = home() / "pids";
    const std::string record = "echo $$ $! > '" + pids.string() + "'\nprintf started\nwait\n";
    // The child itself ignores SIGTERM; or it obeys but a tool it started does not.
    for (const std::string& body :
         {"trap '' TERM\nsleep 30 &\n" + record, "(trap '' TERM; exec sleep 30) &\n" + record}) {
        std::filesystem::remove(pids);
        auto stubborn = script("stubborn", body);
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(UsageFetcher::runSecurity({}, 0.3, stubborn.string()), std::nullopt) << body;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << body;

        int status = 0;
        errno = 0;
        EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << body;
        EXPECT_EQ(errno, ECHILD) << body;

        std::istringstream line(test::readFile(pids));
        pid_t shell = 0;
        pid_t sleeper = 0;
        ASSERT_TRUE(line >> shell >> sleeper) << body;
        // Gone, or at most a zombie awaiting its new parent: nothing runs on.
        auto running = [](pid_t pid) {
            std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
            auto close = stat.rfind(')');
            return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
        };
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(running(shell)) << body;
        EXPECT_FALSE(running(sleeper)) << body;
    }
}
