/*
 * Checks the Cursor usage code from the token in the editor's database to the finished snapshot,
 * using a local HTTP server in place of the real service. The fetch tests build a token, store it
 * in a temporary home, run the fetch, then look at the snapshot or error, the requests the server
 * recorded and the log written under that home. The parse and flag tests skip the network and pass
 * JSON text straight to the static functions with a fixed time. HOME and the chosen language are
 * state of the whole process, so the helper objects that change them must go out of scope before
 * other code relies on the usual values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <sqlite3.h>

#include "CursorUsage.h"
#include "L10n.h"
#include "LocalHTTPServer.h"
#include "TempDir.h"

using namespace quillmet;
using namespace std::chrono_literals;
using quillmet::test::LocalHTTPServer;
using quillmet::test::TempDir;
using Date = std::chrono::system_clock::time_point;

namespace {

// Builds the time from a calendar day at midnight UTC plus an offset, so results don't depend on
// the machine's time zone. For example, utc(2026, 3, 14, 12) is noon UTC on 14 March 2026.
Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    return std::chrono::sys_days(std::chrono::year{year} / month / day) + std::chrono::hours(hour) +
           std::chrono::minutes(minute) + std::chrono::seconds(second);
}

// Passed to the parser as the fetch time so that fetchedAt can be compared exactly. The fetch
// tests can't use it, because their tokens are built from the real clock.
const Date now = utc(2026, 3, 14, 12);

// Switches the texts to French until the end of the enclosing scope. The destructor turns English
// on rather than restoring an earlier value, so it relies on English being the normal state of the
// test run, which the tests comparing English messages need too.
class FrenchScope {
public:
    FrenchScope() { L10n::setEnglishForTesting(false); }
    ~FrenchScope() { L10n::setEnglishForTesting(true); }
};

// Returns a copy of the thrown UsageError so that a test can inspect its kind and text afterwards,
// or nullopt when the action finishes. An exception of another type isn't caught here and fails
// the test through GoogleTest.
std::optional<UsageError> errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const UsageError& error) {
        return error;
    }
    return std::nullopt;
}

std::string base64url(std::string_view bytes) {
    // Base64 writes 4 characters for each started group of 3 bytes, and EVP_EncodeBlock adds a
    // terminating NUL, hence the extra 1. Four input bytes need 4 * 2 + 1 = 9.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // The returned length leaves out the NUL, so this cuts it off. Without it the loop below would
    // see the NUL at the end and stop before reaching the padding.
    out.resize(static_cast<size_t>(length));
    // JWT parts carry no padding, so up to two trailing '=' go.
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    // The URL alphabet differs from plain Base64 in just these two characters.
    for (char& c : out) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return out;
}

// Joins header, payload and signature with dots. The signature is a constant, not computed from
// the payload, so these tokens suit code that reads the payload without verifying it. The payload
// is taken as given, which lets tests leave out exp or supply an odd sub.
std::string jwt(const std::string& payloadJSON) {
    return base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(payloadJSON) + ".c2lnbmF0dXJl";
}

// Writes exp as whole Unix seconds counted from the real clock; a negative duration gives a token
// that has already expired. The fraction is dropped, so the true remaining time can be up to a
// second shorter than asked. The part of sub after the bar is the user id expected in the cookie.
std::string tokenExpiringIn(std::chrono::seconds fromNow, const std::string& sub = "auth0|user_42") {
    const auto exp = std::chrono::duration_cast<std::chrono::seconds>(
                         (std::chrono::system_clock::now() + fromNow).time_since_epoch())
                         .count();
    return jwt(R"({"sub":")" + sub + R"(","exp":)" + std::to_string(exp) + "}");
}

// A home folder holding the editor's state database with a plain token, and
// HOME pointed at it so that the usage log lands there too.
class SignedInHome {
public:
    // With no token the database isn't created at all, which is how the signed-out case is set up.
    // HOME and the .quillmet folder are prepared either way.
    explicit SignedInHome(const std::optional<std::string>& token) {
        // The value is copied before setenv runs, because the pointer from getenv may stop being
        // valid once the variable changes.
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
        ::setenv("HOME", dir_.path().c_str(), 1);
        std::filesystem::create_directories(dir_.path() / ".quillmet");
        if (!token) return;
        const auto path = database();
        std::filesystem::create_directories(path.parent_path());
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        const std::string sql = "CREATE TABLE ItemTable (key TEXT UNIQUE, value BLOB);"
                                "INSERT INTO ItemTable VALUES ('cursorAuth/accessToken', '" +
                                *token + "');";
        // An EXPECT is used because the ASSERT macros return from the function, which a
        // constructor doesn't allow. A failure here is recorded and the test goes on.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the test starts, so the fetch reads a finished file with no connection
        // from this helper still open.
        sqlite3_close(db);
    }
    // Runs before the members are destroyed, so HOME no longer names the temporary folder when
    // dir_ goes. A variable that was unset at the start is unset again rather than left empty.
    ~SignedInHome() {
        if (savedHome_)
            ::setenv("HOME", savedHome_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

    // Sends the requests to the local server and the token lookup to the database made by the
    // constructor. The path is given even when that database doesn't exist, so the lookup itself
    // has to report the missing sign-in.
    CursorUsage::Settings settings(const LocalHTTPServer& server) const {
        return {server.baseURL(), CursorAuth::Source{database(), CursorAuth::thisPlatform, nullptr, nullptr}};
    }
    // Takes the location from CursorAuth itself, so the constructor writes where settings() later
    // tells the fetch to read, whatever the platform's folder layout.
    std::filesystem::path database() const {
        return CursorAuth::databaseURL(dir_.path(), CursorAuth::thisPlatform);
    }
    std::string log() const { return quillmet::test::readFile(dir_.path() / ".quillmet" / "usage.log"); }

private:
    // Declared first so that the folder exists before the constructor body points HOME at it.
    TempDir dir_;
    // Empty means HOME wasn't set when the object was made.
    std::optional<std::string> savedHome_;
};

// Both shares come to 25 percent here: 125 of 500 for the plan and 5 of 20 on demand. The plan
// name in this body is "pro", deliberately different from the one in grokBody so that tests can
// tell which was used.
const std::string summaryBody =
    R"({"billingCycleStart":"2026-03-01T00:00:00.000Z","billingCycleEnd":"2026-03-31T00:00:00.000Z",)"
    R"("membershipType":"pro","limitType":"user","isUnlimited":false,)"
    R"("individualUsage":{"plan":{"limit":500,"used":125},"onDemand":{"used":5,"limit":20}}})";
// There is no isUnified key, so this allowance becomes a separate window next to the plan instead
// of replacing it.
const std::string grokBody =
    R"({"usagePercent":12.5,"currentPeriodStart":"2026-03-10T00:00:00Z","nextResetTimestampUtc":"2026-03-17T00:00:00Z",)"
    R"("cursorPlanName":"Pro+","grokPlanLabel":"Bot","billingBrand":"cursor"})";

// Answers the two paths; anything else is a 404.
LocalHTTPServer::Handler service(LocalHTTPServer::Response summary, LocalHTTPServer::Response grok) {
    // The responses are captured by value because the server calls the handler after service() has
    // returned, when its parameters are gone.
    return [=](const LocalHTTPServer::Request& request) {
        if (request.target == "/api/usage-summary") return summary;
        if (request.target == "/api/dashboard/get-sand-usage-status") return grok;
        return LocalHTTPServer::Response{404, "{}", {}};
    };
}

// Keeps the order of the windows, so comparing the result checks their order as well as their
// presence.
std::vector<std::string> ids(const UsageSnapshot& snapshot) {
    std::vector<std::string> out;
    for (const auto& window : snapshot.windows)
        out.push_back(window.id);
    return out;
}

} // namespace

// MARK: - Fetching

TEST(CursorUsageFetch, SendsBothRequestsInOrderAndParsesTheAnswers) {
    // Kept in a variable because the cookie and the log checks below need the exact same token.
    const std::string token = tokenExpiringIn(2h);
    SignedInHome home(token);
    LocalHTTPServer server(service({200, summaryBody, {}}, {200, grokBody, {}}));

    const auto snapshot = CursorUsage::fetchCursor(home.settings(server));
    EXPECT_EQ(snapshot.provider, UsageProvider::cursor);
    // The name comes from the Grok Bot answer, which takes precedence over the "pro" in the
    // summary.
    EXPECT_EQ(snapshot.plan, "Pro+");
    EXPECT_EQ(ids(snapshot), (std::vector<std::string>{"plan", "on-demand", "grok-bot"}));
    // The fetch stamps the snapshot with the real clock, so the test allows 10 seconds instead of
    // asking for an exact value.
    EXPECT_LE(std::chrono::system_clock::now() - snapshot.fetchedAt, 10s);

    const auto requests = server.requests();
    // Fatal on a mismatch, since the code below indexes both entries.
    ASSERT_EQ(requests.size(), 2u);
    // The cookie is the user id, two percent-encoded colons and the whole token. From the sub
    // "auth0|user_42" only "user_42" is kept.
    const std::string cookie = "WorkosCursorSessionToken=user_42%3A%3A" + token;

    const auto& summary = requests[0];
    EXPECT_EQ(summary.method, "GET");
    EXPECT_EQ(summary.target, "/api/usage-summary");
    EXPECT_EQ(summary.header("Cookie"), cookie);
    EXPECT_EQ(summary.header("Accept"), "application/json");
    EXPECT_EQ(summary.header("User-Agent"), "Quillmet");
    // Header order is part of what is checked, not just the values. The POST below keeps the same
    // idea, with Origin and Content-Type following User-Agent.
    EXPECT_LT(summary.headerIndex("Cookie"), summary.headerIndex("Accept"));
    EXPECT_LT(summary.headerIndex("Accept"), summary.headerIndex("User-Agent"));
    // Origin belongs to the POST alone, where it must equal the base URL the fetch was given.
    EXPECT_EQ(summary.header("Origin"), std::nullopt);
    EXPECT_EQ(summary.body, "");

    const auto& grok = requests[1];
    EXPECT_EQ(grok.method, "POST");
    EXPECT_EQ(grok.target, "/api/dashboard/get-sand-usage-status");
    EXPECT_EQ(grok.header("Cookie"), cookie);
    EXPECT_EQ(grok.header("Origin"), server.baseURL());
    EXPECT_EQ(grok.header("Content-Type"), "application/json");
    EXPECT_LT(grok.headerIndex("User-Agent"), grok.headerIndex("Origin"));
    EXPECT_LT(grok.headerIndex("Origin"), grok.headerIndex("Content-Type"));
    EXPECT_EQ(grok.body, "{}");

    const std::string log = home.log();
    // Log lines are in French even while the user-facing messages are in English, so these
    // searches hold whatever language is set.
    EXPECT_NE(log.find(" cursor: HTTP 200, clés = "), std::string::npos);
    EXPECT_NE(log.find(" cursor-grok-bot: HTTP 200, clés = "), std::string::npos);
    // The flags combine both answers on one line. isUnified is ∅ because neither body has the key,
    // isUnlimited is 0 for false, and planLimitPositive is true because the plan limit is 500.
    EXPECT_NE(
        log.find(
            " cursor: isUnified=∅ isUnlimited=0 limitType=user membershipType=pro cursorPlanName=Pro+ "
            "grokPlanLabel=Bot billingBrand=cursor grokReset=2026-03-17T00:00:00Z planLimitPositive=true\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find(token), std::string::npos) << "no token in the log";
    // The id sits inside the token in encoded form, so the search for the token above wouldn't
    // notice it written out in plain text.
    EXPECT_EQ(log.find("user_42"), std::string::npos) << "no user id in the log";
}

TEST(CursorUsageFetch, TokenCloseToExpiryIsRefusedWithoutARequest) {
    struct Case {
        std::string name;
        std::string token;
        bool sent;
    };
    // The limit for refusing a token lies somewhere between 59 and 120 seconds of remaining life;
    // the cases don't fix it more closely. A token with no exp is sent. The tokens are made
    // together before the loop, so time spent on earlier cases shortens the later ones, which the
    // two-minute case has room for.
    const std::vector<Case> cases = {
        {"59 s ahead", tokenExpiringIn(59s), false},
        {"already past", tokenExpiringIn(-3600s), false},
        {"2 minutes ahead", tokenExpiringIn(120s), true},
        {"no exp", jwt(R"({"sub":"auth0|user_42"})"), true},
    };
    for (const auto& c : cases) {
        SignedInHome home(c.token);
        LocalHTTPServer server(service({200, summaryBody, {}}, {200, grokBody, {}}));
        const auto error = errorOf([&] { CursorUsage::fetchCursor(home.settings(server)); });
        if (c.sent) {
            EXPECT_FALSE(error.has_value()) << c.name;
            // Two requests show that the fetch ran through to the Grok Bot call and wasn't merely
            // started.
            EXPECT_EQ(server.requestCount(), 2u) << c.name;
        } else {
            ASSERT_TRUE(error.has_value()) << c.name;
            EXPECT_EQ(error->kind(), UsageError::Kind::expired) << c.name;
            EXPECT_EQ(error->errorDescription(),
                      "Cursor session expired. Open Cursor to sign in again, then click ↻.");
            EXPECT_EQ(server.requestCount(), 0u) << c.name;
        }
    }
}

TEST(CursorUsageFetch, TokenWithoutUserIDIsUnreadableWithoutARequest) {
    // The first token decodes but its id contains '@', which isn't accepted; the second has no JWT
    // parts to decode. Both must end in the same error.
    for (const std::string& token : {jwt(R"({"sub":"auth0|a@b"})"), std::string("plain-token")}) {
        SignedInHome home(token);
        LocalHTTPServer server;
        const auto error = errorOf([&] { CursorUsage::fetchCursor(home.settings(server)); });
        ASSERT_TRUE(error.has_value()) << token;
        EXPECT_EQ(error->kind(), UsageError::Kind::unreadable);
        EXPECT_EQ(server.requestCount(), 0u);
        const std::string log = home.log();
        EXPECT_NE(log.find(" cursor: jeton sans identifiant utilisateur exploitable\n"), std::string::npos);
        // Each token gets a fresh home, so the log starts empty and one newline means that the
        // line above is the only entry.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    }
}

TEST(CursorUsageFetch, SignInErrorIsPassedOn) {
    SignedInHome home(std::nullopt);
    LocalHTTPServer server;
    const auto error = errorOf([&] { CursorUsage::fetchCursor(home.settings(server)); });
    ASSERT_TRUE(error.has_value());
    // Compares the whole error, including its message, so the sign-in error must reach the caller
    // unchanged.
    EXPECT_EQ(*error, UsageError::notSignedIn("Cursor isn't signed in. Open Cursor, sign in, then click ↻."));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(CursorUsageFetch, SummaryFailureEndsTheFetch) {
    struct Case {
        int status;
        UsageError expected;
    };
    // 401 and 403 both count as a rejected session and share one message, while another failing
    // status such as 500 is reported with its number.
    const std::vector<Case> cases = {
        {401, UsageError::expired("Cursor session rejected. Open Cursor to sign in again.")},
        {403, UsageError::expired("Cursor session rejected. Open Cursor to sign in again.")},
        {500, UsageError::http(500)},
    };
    for (const auto& c : cases) {
        SignedInHome home(tokenExpiringIn(2h));
        LocalHTTPServer server(service({c.status, "{}", {}}, {200, grokBody, {}}));
        const auto error = errorOf([&] { CursorUsage::fetchCursor(home.settings(server)); });
        ASSERT_TRUE(error.has_value()) << c.status;
        EXPECT_EQ(*error, c.expected) << c.status;
        EXPECT_EQ(server.requestCount(), 1u) << "no Grok Bot request after a failed summary";
    }
}

TEST(CursorUsageFetch, FailedGrokBotRequestStillGivesTheSummarySnapshot) {
    // Covers a refused session, a server error and a successful status whose body isn't JSON. The
    // same 401 that ends the fetch when it comes from the summary is tolerated here.
    for (const auto& grok :
         std::vector<LocalHTTPServer::Response>{{401, "{}", {}}, {500, "oops", {}}, {200, "<html>", {}}}) {
        SignedInHome home(tokenExpiringIn(2h));
        LocalHTTPServer server(service({200, summaryBody, {}}, grok));
        const auto snapshot = CursorUsage::fetchCursor(home.settings(server));
        EXPECT_EQ(ids(snapshot), (std::vector<std::string>{"plan", "on-demand"})) << grok.status;
        // Without the Grok Bot answer the name falls back to membershipType, so "pro" is shown as
        // "Pro" rather than "Pro+".
        EXPECT_EQ(snapshot.plan, "Pro") << grok.status;
        EXPECT_NE(home.log().find(" cursor-grok-bot: HTTP " + std::to_string(grok.status)),
                  std::string::npos);
    }
}

TEST(CursorUsageFetch, GrokBotTransportFailureStillGivesTheSummarySnapshot) {
    // A broken chunked body fails the transfer itself, as a dropped network would.
    SignedInHome home(tokenExpiringIn(2h));
    // A chunk must start with its size in hexadecimal, and "zz" isn't one, so the client fails
    // after the headers have arrived.
    LocalHTTPServer server(
        service({200, summaryBody, {}}, {200, "zz\r\n", {{"Transfer-Encoding", "chunked"}}}));
    const auto snapshot = CursorUsage::fetchCursor(home.settings(server));
    EXPECT_EQ(ids(snapshot), (std::vector<std::string>{"plan", "on-demand"}));
    // The log records a network error here instead of an HTTP status, which tells this case apart
    // from a bad answer.
    EXPECT_NE(home.log().find(" cursor-grok-bot: erreur réseau "), std::string::npos) << home.log();
}

TEST(CursorUsageFetch, SummaryThatIsNotAnObjectIsLoggedThenUnreadable) {
    SignedInHome home(tokenExpiringIn(2h));
    // The body is valid JSON but an array, and the Grok Bot call fails as well, so there is no
    // field to read from either answer.
    LocalHTTPServer server(service({200, "[1,2]", {}}, {500, "", {}}));
    const auto error = errorOf([&] { CursorUsage::fetchCursor(home.settings(server)); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), UsageError::Kind::unreadable);
    // The flags line must be written before parsing throws, or the log would hold nothing about
    // the answer that couldn't be read. Each missing field shows as ∅.
    EXPECT_NE(
        home.log().find(" cursor: isUnified=∅ isUnlimited=∅ limitType=∅ membershipType=∅ cursorPlanName=∅ "
                        "grokPlanLabel=∅ billingBrand=∅ grokReset=∅ planLimitPositive=false\n"),
        std::string::npos);
}

// MARK: - Parsing

TEST(CursorUsageParse, WindowsAndPlanNames) {
    // Holds just the id and percentage so that this table can ignore titles and reset times, which
    // other tests check. The defaulted comparison lets whole vectors be compared.
    struct Window {
        std::string id;
        double used;
        bool operator==(const Window&) const = default;
    };
    struct Case {
        std::string name;
        std::string summary;
        // nullopt stands for no Grok Bot answer; text that isn't JSON is treated the same way and
        // doesn't fail the parse.
        std::optional<std::string> grokBot;
        // Order matters: plan, then on-demand, then grok-bot. A unified account with a usable
        // allowance has shared-weekly first instead, and loses both plan and grok-bot.
        std::vector<Window> windows;
        // cursorPlanName wins over membershipType, which is tidied for display: "PRO_PLUS" becomes
        // "Pro Plus". "unified X" and then "unlimited" are added with " · " between them, and
        // stand alone when there is no name.
        std::optional<std::string> plan;
    };
    const std::string unifiedGrok = R"({"isUnified":true,"usagePercent":30,"cursorPlanName":"Ultra"})";
    // A share is used / limit * 100, so 125 of 500 gives 25, unless totalPercentUsed is present.
    // Results are held between 0 and 100: 130 becomes 100 and -4 becomes 0. When the plan has no
    // positive limit, overall takes its place, so 3 of 12 gives 25 under the id "plan". Numbers
    // sent as text count as missing, while true counts as 1.
    const std::vector<Case> cases = {
        {"plan from used and limit",
         R"({"individualUsage":{"plan":{"limit":500,"used":125}}})",
         {},
         {{"plan", 25}},
         {}},
        {"totalPercentUsed wins",
         R"({"individualUsage":{"plan":{"limit":500,"used":125,"totalPercentUsed":40}}})",
         {},
         {{"plan", 40}},
         {}},
        {"overall when the plan has no limit",
         R"({"individualUsage":{"plan":{"limit":0,"used":1},"overall":{"used":3,"limit":12}}})",
         {},
         {{"plan", 25}},
         {}},
        {"overall with zero limit gives nothing, on-demand remains",
         R"({"individualUsage":{"overall":{"used":3,"limit":0},"onDemand":{"used":1,"limit":4}}})",
         {},
         {{"on-demand", 25}},
         {}},
        {"above 100 is held",
         R"({"individualUsage":{"plan":{"limit":1,"totalPercentUsed":130}}})",
         {},
         {{"plan", 100}},
         {}},
        {"negative is held",
         R"({"individualUsage":{"plan":{"limit":1,"totalPercentUsed":-4}}})",
         {},
         {{"plan", 0}},
         {}},
        {"booleans count as numbers",
         R"({"individualUsage":{"plan":{"limit":true,"used":true}}})",
         {},
         {{"plan", 100}},
         {}},
        {"text numbers count as missing",
         R"({"individualUsage":{"plan":{"limit":"500","used":125},"onDemand":{"used":"5","limit":20}}})",
         R"({"usagePercent":50})",
         {{"grok-bot", 50}},
         {}},
        {"on-demand disabled",
         R"({"individualUsage":{"plan":{"limit":10,"used":1},"onDemand":{"enabled":false,"used":5,"limit":20}}})",
         {},
         {{"plan", 10}},
         {}},
        {"on-demand without enabled",
         R"({"individualUsage":{"plan":{"limit":10,"used":1},"onDemand":{"used":5,"limit":20}}})",
         {},
         {{"plan", 10}, {"on-demand", 25}},
         {}},
        {"unlimited drops the plan and names it",
         R"({"isUnlimited":true,"membershipType":"pro","individualUsage":{"plan":{"limit":500,"used":1},"onDemand":{"used":5,"limit":20}}})",
         {},
         {{"on-demand", 25}},
         "Pro · unlimited"},
        {"unlimited without a name",
         R"({"isUnlimited":true,"individualUsage":{"onDemand":{"used":5,"limit":20}}})",
         {},
         {{"on-demand", 25}},
         "unlimited"},
        {"Grok Bot appended last",
         R"({"membershipType":"PRO_PLUS","individualUsage":{"plan":{"limit":10,"used":5},"onDemand":{"used":1,"limit":10}}})",
         R"({"usagePercent":70})",
         {{"plan", 50}, {"on-demand", 10}, {"grok-bot", 70}},
         "Pro Plus"},
        {"unified puts the shared window first and drops the plan",
         R"({"individualUsage":{"plan":{"limit":10,"used":5},"onDemand":{"used":1,"limit":10}}})",
         unifiedGrok,
         {{"shared-weekly", 30}, {"on-demand", 10}},
         "Ultra · unified X"},
        {"unified needs a usable allowance",
         R"({"individualUsage":{"plan":{"limit":10,"used":5}}})",
         R"({"isUnified":true,"includedLimitZero":true,"usagePercent":30})",
         {{"plan", 50}},
         {}},
        {"no included limit",
         R"({"individualUsage":{"plan":{"limit":10,"used":5}}})",
         R"({"hasNonZeroIncludedLimit":false,"usagePercent":30})",
         {{"plan", 50}},
         {}},
        {"unified without a name",
         R"({"individualUsage":{}})",
         R"({"isUnified":true,"usagePercent":30})",
         {{"shared-weekly", 30}},
         "unified X"},
        {"unified and unlimited with a name",
         R"({"isUnlimited":true,"membershipType":"team"})",
         unifiedGrok,
         {{"shared-weekly", 30}},
         "Ultra · unified X · unlimited"},
        {"cursorPlanName wins over membershipType",
         R"({"membershipType":"pro","individualUsage":{"plan":{"limit":10,"used":5}}})",
         R"({"cursorPlanName":"Business","usagePercent":"x"})",
         {{"plan", 50}},
         "Business"},
        {"Grok Bot answer that is not JSON",
         R"({"membershipType":"free_trial","individualUsage":{"plan":{"limit":10,"used":5}}})",
         "not json",
         {{"plan", 50}},
         "Free Trial"},
    };
    for (const auto& c : cases) {
        // Adds the case name to the messages of the checks below, which don't print it themselves.
        SCOPED_TRACE(c.name);
        const auto snapshot = CursorUsage::parseCursor(c.summary, c.grokBot, now);
        std::vector<Window> windows;
        for (const auto& window : snapshot.windows)
            windows.push_back({window.id, window.usedPercent});
        EXPECT_EQ(windows, c.windows);
        EXPECT_EQ(snapshot.plan, c.plan);
        EXPECT_EQ(snapshot.provider, UsageProvider::cursor);
        EXPECT_EQ(snapshot.fetchedAt, now);
    }
}

TEST(CursorUsageParse, Failures) {
    struct Case {
        std::string name;
        std::string summary;
        std::optional<std::string> grokBot;
        UsageError expected;
    };
    // A summary that yields no window is an error, not an empty snapshot. An unlimited plan gets
    // its own message: the plan with limit 500 is dropped, and with no on-demand or shared window
    // nothing remains to show.
    const std::vector<Case> cases = {
        {"not JSON", "<html>", {}, UsageError::unreadable()},
        {"an array", "[]", {}, UsageError::unreadable()},
        {"no window", R"({"individualUsage":{"plan":{"limit":0}}})", R"({"usagePercent":null})",
         UsageError::unreadable()},
        {"individualUsage of the wrong kind", R"({"individualUsage":[1]})", {}, UsageError::unreadable()},
        {"unlimited without a window",
         R"({"isUnlimited":true,"individualUsage":{"plan":{"limit":500,"used":1}}})",
         {},
         UsageError::notSignedIn("Unlimited Cursor plan: no quota to show.")},
    };
    for (const auto& c : cases) {
        const auto error = errorOf([&] { CursorUsage::parseCursor(c.summary, c.grokBot, now); });
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(*error, c.expected) << c.name;
    }
    // Created after the loop because the table's messages are in English; from here to the end of
    // the test texts are French.
    FrenchScope french;
    const auto error =
        errorOf([] { CursorUsage::parseCursor(R"({"isUnlimited":true})", std::nullopt, now); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errorDescription(), "Offre Cursor illimitée : pas de quota à afficher.");
}

TEST(CursorUsageParse, BillingCycleGivesResetAndLength) {
    // One date has a fraction and the other doesn't, so both forms must be understood.
    const std::string cycle =
        R"("billingCycleStart":"2026-03-01T00:00:00.000Z","billingCycleEnd":"2026-03-31T00:00:00Z")";
    auto snapshot = CursorUsage::parseCursor(
        "{" + cycle + R"(,"individualUsage":{"plan":{"limit":4,"used":1},"onDemand":{"used":1,"limit":2}}})",
        std::nullopt, now);
    ASSERT_EQ(snapshot.windows.size(), 2u);
    // From 1 to 31 March is 30 days, or 2,592,000 seconds. Both windows take their reset and
    // length from the same billing cycle.
    EXPECT_EQ(snapshot.windows[0], UsageWindow("plan", "Monthly plan", 25, utc(2026, 3, 31), 30 * 86400.0));
    EXPECT_EQ(snapshot.windows[1], UsageWindow("on-demand", "On-demand", 50, utc(2026, 3, 31), 30 * 86400.0));

    // An end before the start keeps the reset but gives no length; without an end, neither.
    snapshot = CursorUsage::parseCursor(
        R"({"billingCycleStart":"2026-04-01T00:00:00Z","billingCycleEnd":"2026-03-31T00:00:00Z","individualUsage":{"plan":{"limit":4,"used":1}}})",
        std::nullopt, now);
    EXPECT_EQ(snapshot.windows[0].resetsAt, utc(2026, 3, 31));
    EXPECT_EQ(snapshot.windows[0].duration, std::nullopt);
    // An end that isn't a date is treated as missing, and the window itself is still returned.
    snapshot = CursorUsage::parseCursor(
        R"({"billingCycleStart":"2026-03-01T00:00:00Z","billingCycleEnd":"soon","individualUsage":{"plan":{"limit":4,"used":1}}})",
        std::nullopt, now);
    EXPECT_EQ(snapshot.windows[0].resetsAt, std::nullopt);
    EXPECT_EQ(snapshot.windows[0].duration, std::nullopt);
}

TEST(CursorUsageParse, GrokBotWindow) {
    struct Case {
        std::string name;
        std::string body;
        // nullopt means that the answer gives no Grok Bot window, which isn't an error.
        std::optional<UsageWindow> expected;
    };
    // The length is reset minus start: from 10 March to half a second into 13 March is 259,200.5
    // seconds. If either date is missing or the start is after the reset, it falls back to 604,800
    // seconds, one week. The billing cycle has no such fallback. A share of 140 is held at 100,
    // and a missing or text share gives no window.
    const std::vector<Case> cases = {
        {"start and reset",
         R"({"usagePercent":40,"currentPeriodStart":"2026-03-10T00:00:00Z","nextResetTimestampUtc":"2026-03-13T00:00:00.5Z"})",
         UsageWindow("grok-bot", "Grok Bot · week", 40, utc(2026, 3, 13) + 500ms, 3 * 86400 + 0.5)},
        {"no start", R"({"usagePercent":40,"nextResetTimestampUtc":"2026-03-13T00:00:00Z"})",
         UsageWindow("grok-bot", "Grok Bot · week", 40, utc(2026, 3, 13), 604800)},
        {"start after reset",
         R"({"usagePercent":40,"currentPeriodStart":"2026-03-14T00:00:00Z","nextResetTimestampUtc":"2026-03-13T00:00:00Z"})",
         UsageWindow("grok-bot", "Grok Bot · week", 40, utc(2026, 3, 13), 604800)},
        {"no reset", R"({"usagePercent":140})",
         UsageWindow("grok-bot", "Grok Bot · week", 100, std::nullopt, 604800)},
        {"included limit zero", R"({"usagePercent":40,"includedLimitZero":true})", std::nullopt},
        {"included limit zero false", R"({"usagePercent":40,"includedLimitZero":false})",
         UsageWindow("grok-bot", "Grok Bot · week", 40, std::nullopt, 604800)},
        {"no non-zero limit", R"({"usagePercent":40,"hasNonZeroIncludedLimit":false})", std::nullopt},
        {"share missing", R"({"nextResetTimestampUtc":"2026-03-13T00:00:00Z"})", std::nullopt},
        {"share as text", R"({"usagePercent":"40"})", std::nullopt},
        {"not an object", "[40]", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CursorUsage::parseCursorGrokBot(c.body), c.expected) << c.name;
}

TEST(CursorUsageParse, FrenchTitles) {
    FrenchScope french;
    // The on-demand and Grok Bot windows come along with the plan, so one call covers three of the
    // titles.
    const auto snapshot = CursorUsage::parseCursor(
        R"({"isUnlimited":false,"individualUsage":{"plan":{"limit":4,"used":1},"onDemand":{"used":1,"limit":2}}})",
        std::string(R"({"usagePercent":10})"), now);
    ASSERT_EQ(snapshot.windows.size(), 3u);
    EXPECT_EQ(snapshot.windows[0].title, "Forfait du mois");
    EXPECT_EQ(snapshot.windows[1].title, "À la demande");
    EXPECT_EQ(snapshot.windows[2].title, "Grok Bot · semaine");

    // A unified account drops the plan window, so the shared title needs a second call. Neither
    // body has a plan name, which leaves the two suffixes alone.
    const auto unified = CursorUsage::parseCursor(
        R"({"isUnlimited":true})", std::string(R"({"isUnified":true,"usagePercent":10})"), now);
    // Indexing without a size check works because the parser throws when it has no window to
    // return.
    EXPECT_EQ(unified.windows[0].title, "Semaine · crédit X partagé");
    EXPECT_EQ(unified.plan, "X unifié · illimité");
}

TEST(CursorUsageFlags, Line) {
    EXPECT_EQ(CursorUsage::cursorFlags(R"({"isUnlimited":false,"membershipType":"pro"})", std::nullopt),
              "isUnified=∅ isUnlimited=0 limitType=∅ membershipType=pro cursorPlanName=∅ grokPlanLabel=∅ "
              "billingBrand=∅ grokReset=∅ planLimitPositive=false");
    // An explicit null is written as "null", distinct from ∅ for an absent key. Numbers are
    // printed as they are, whereas arrays and objects shrink to […] and {…} so their contents stay
    // out of the line. A limit of 0.5 already counts as positive.
    EXPECT_EQ(
        CursorUsage::cursorFlags(
            R"({"isUnlimited":true,"limitType":3,"membershipType":null,"individualUsage":{"plan":{"limit":0.5}}})",
            std::string(
                R"({"isUnified":true,"cursorPlanName":"Pro","grokPlanLabel":2.5,"billingBrand":["x"],)"
                R"("nextResetTimestampUtc":{"a":1}})")),
        "isUnified=1 isUnlimited=1 limitType=3 membershipType=null cursorPlanName=Pro grokPlanLabel=2.5 "
        "billingBrand=[…] grokReset={…} planLimitPositive=true");
    // Unreadable text and an array both give a full line of ∅ instead of an exception, so the line
    // can be logged before the answers are judged.
    EXPECT_EQ(CursorUsage::cursorFlags("not json", std::string("[]")),
              "isUnified=∅ isUnlimited=∅ limitType=∅ membershipType=∅ cursorPlanName=∅ grokPlanLabel=∅ "
              "billingBrand=∅ grokReset=∅ planLimitPositive=false");
}

TEST(CursorUsageFlags, Capitalized) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // A word starts after a space, tab or newline, and the rest of it is lowered, so "ABC DEF"
    // becomes "Abc Def". Whitespace is kept as it is. A hyphen doesn't start a new word, so
    // "pro-plus" becomes "Pro-plus", and an accented capital at the front is kept.
    const std::vector<Case> cases = {
        {"a b c", "A B C"},   {"ABC DEF", "Abc Def"},   {"pro", "Pro"}, {"  pro\tplus\nx", "  Pro\tPlus\nX"},
        {"ÉQUIPE", "Équipe"}, {"pro-plus", "Pro-plus"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CursorUsage::capitalized(c.text), c.expected) << c.text;
}
