#include <gtest/gtest.h>

#include "L10n.h"
#include "UsageParser.h"

using namespace quillmet;
using namespace std::chrono_literals;
using Date = std::chrono::system_clock::time_point;

namespace {

Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    return std::chrono::sys_days(std::chrono::year{year} / month / day) + std::chrono::hours(hour) +
           std::chrono::minutes(minute) + std::chrono::seconds(second);
}

const Date now = utc(2026, 3, 14, 12);

class FrenchScope {
public:
    FrenchScope() { L10n::setEnglishForTesting(false); }
    ~FrenchScope() { L10n::setEnglishForTesting(true); }
};

UsageError errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const UsageError& error) {
        return error;
    }
    ADD_FAILURE() << "no UsageError thrown";
    return UsageError::http(-1);
}

} // namespace

TEST(UsageParserDates, IsoForms) {
    EXPECT_EQ(UsageParser::isoDate("2026-03-14T09:26:53.120Z"), utc(2026, 3, 14, 9, 26, 53) + 120ms);
    EXPECT_EQ(UsageParser::isoDate("2026-03-14T09:26:53Z"), utc(2026, 3, 14, 9, 26, 53));
    EXPECT_EQ(UsageParser::isoDate("2026-03-14T11:26:53+02:00"), utc(2026, 3, 14, 9, 26, 53));
    EXPECT_EQ(UsageParser::isoDate("2026-03-14T04:26:53.5-05:00"), utc(2026, 3, 14, 9, 26, 53) + 500ms);
    for (const char* bad :
         {"2026-03-14", "2026-03-14 09:26:53Z", "2026-03-14T09:26:53", "2026-02-30T00:00:00Z",
          "2026-03-14T24:00:00Z", "2026-03-14T09:26:53.Z", "1710408413", "2026-03-14T09:26:53Zx", ""}) {
        EXPECT_EQ(UsageParser::isoDate(bad), std::nullopt) << bad;
    }
}

TEST(UsageParserTitles, FromLengthThenId) {
    struct Case {
        std::optional<int64_t> seconds;
        const char* id;
        const char* expected;
    };
    const Case cases[] = {
        {2592000, "weekly", "Month"},         {604800, "session", "Week"},
        {18000, "weekly", "Session · 5 h"},   {7200, "session", "Session · 2 h"},
        {5400, "session", "Session · 1 h"},   {1800, "session", "Session · 0 h"},
        {86400, "session", "Session"},        {86400, "weekly", "Week"},
        {std::nullopt, "session", "Session"}, {0, "weekly", "Week"},
        {-5, "session", "Session"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsageParser::title(c.seconds, c.id), c.expected) << (c.seconds ? *c.seconds : -1);
    }
    FrenchScope french;
    EXPECT_EQ(UsageParser::title(2592000, "session"), "Mois");
    EXPECT_EQ(UsageParser::title(std::nullopt, "weekly"), "Semaine");
}

TEST(UsageParserClaude, SessionWindow) {
    auto snapshot = UsageParser::parseClaude(
        R"({"five_hour":{"utilization":37.5,"resets_at":"2026-03-14T09:26:53.120Z"},"seven_day":null,)"
        R"("seven_day_sonnet":null,"seven_day_opus":null,"plan":"ignored"})",
        std::string("Max"), now);
    EXPECT_EQ(snapshot.provider, UsageProvider::claude);
    EXPECT_EQ(snapshot.plan, "Max");
    EXPECT_EQ(snapshot.fetchedAt, now);
    ASSERT_EQ(snapshot.windows.size(), 1u);
    EXPECT_EQ(snapshot.windows[0],
              UsageWindow("session", "Session · 5 h", 37.5, utc(2026, 3, 14, 9, 26, 53) + 120ms, 18000));
}

TEST(UsageParserClaude, AllWindowsInOrder) {
    FrenchScope french;
    auto snapshot = UsageParser::parseClaude(
        R"({"seven_day_opus":{"utilization":1},"seven_day_sonnet":{"utilization":true},)"
        R"("seven_day":{"utilization":140,"resets_at":"2026-03-14T09:26:53Z"},)"
        R"("five_hour":{"utilization":5,"resets_at":"tomorrow"}})",
        std::nullopt, now);
    ASSERT_EQ(snapshot.windows.size(), 4u);
    EXPECT_EQ(snapshot.plan, std::nullopt);
    EXPECT_EQ(snapshot.windows[0].id, "session");
    EXPECT_EQ(snapshot.windows[0].resetsAt, std::nullopt);
    EXPECT_EQ(snapshot.windows[1],
              UsageWindow("weekly", "Semaine", 100, utc(2026, 3, 14, 9, 26, 53), 604800));
    EXPECT_EQ(snapshot.windows[2].title, "Semaine · Sonnet");
    EXPECT_EQ(snapshot.windows[2].usedPercent, 1);
    EXPECT_EQ(snapshot.windows[3].title, "Semaine · Opus");
    EXPECT_EQ(snapshot.windows[3].id, "weekly-opus");
}

TEST(UsageParserClaude, Unreadable) {
    for (const char* body : {R"({"five_hour":{"resets_at":"2026-03-14T09:26:53Z"},"seven_day":{}})", "", "[]",
                             R"({"five_hour":{"utilization":"37"}})", "not json"}) {
        EXPECT_EQ(errorOf([&] { UsageParser::parseClaude(body, std::nullopt, now); }),
                  UsageError::unreadable())
            << body;
    }
}

TEST(UsageParserCodex, Windows) {
    auto snapshot = UsageParser::parseCodex(
        R"({"plan_type":"pro","rate_limit":{"primary_window":{"used_percent":12,"limit_window_seconds":18000,)"
        R"("reset_at":1773480413},"secondary_window":{"used_percent":40,"limit_window_seconds":604800}}})",
        now);
    EXPECT_EQ(snapshot.provider, UsageProvider::codex);
    EXPECT_EQ(snapshot.plan, "Pro");
    ASSERT_EQ(snapshot.windows.size(), 2u);
    EXPECT_EQ(snapshot.windows[0], UsageWindow("session", "Session · 5 h", 12, Date(1773480413s), 18000));
    EXPECT_EQ(snapshot.windows[1], UsageWindow("weekly", "Week", 40, std::nullopt, 604800));
}

TEST(UsageParserCodex, LengthsAndFallbacks) {
    struct Case {
        const char* window;
        const char* id;
        const char* title;
        std::optional<double> duration;
    };
    const Case cases[] = {
        {R"({"used_percent":1,"limit_window_seconds":7200})", "session", "Session · 2 h", 7200},
        {R"({"used_percent":1,"limit_window_seconds":2592000})", "session", "Month", 2592000},
        {R"({"used_percent":1,"limit_window_seconds":86400})", "session", "Session", 86400},
        {R"({"used_percent":1})", "session", "Session", std::nullopt},
        {R"({"used_percent":1,"limit_window_seconds":18000.7})", "session", "Session · 5 h", 18000},
    };
    for (const auto& c : cases) {
        auto snapshot = UsageParser::parseCodex(
            std::string(R"({"rate_limit":{"primary_window":)") + c.window + "}}", now);
        ASSERT_EQ(snapshot.windows.size(), 1u) << c.window;
        EXPECT_EQ(snapshot.windows[0].title, c.title) << c.window;
        EXPECT_EQ(snapshot.windows[0].duration, c.duration) << c.window;
        EXPECT_EQ(snapshot.plan, std::nullopt);
    }
    auto secondary = UsageParser::parseCodex(
        R"({"plan_type":"plus","rate_limit":{"secondary_window":{"used_percent":3,"reset_at":"soon"}}})",
        now);
    ASSERT_EQ(secondary.windows.size(), 1u);
    EXPECT_EQ(secondary.windows[0].id, "weekly");
    EXPECT_EQ(secondary.windows[0].title, "Week");
    EXPECT_EQ(secondary.windows[0].resetsAt, std::nullopt);
    EXPECT_EQ(secondary.plan, "Plus");
}

TEST(UsageParserCodex, Unreadable) {
    for (const char* body : {R"({"plan_type":"pro"})", R"({"rate_limit":[]})",
                             R"({"rate_limit":{"primary_window":{"limit_window_seconds":5}}})", "[1]"}) {
        EXPECT_EQ(errorOf([&] { UsageParser::parseCodex(body, now); }), UsageError::unreadable()) << body;
    }
}

TEST(UsageParserGrok, Percentages) {
    struct Case {
        const char* config;
        double expected;
    };
    const Case cases[] = {
        {R"({"creditUsagePercent":12.5,"onDemandCap":{"val":200},"onDemandUsed":{"val":50}})", 12.5},
        {R"({"onDemandCap":{"val":200},"onDemandUsed":{"val":50}})", 25},
        {R"({"creditUsagePercent":250})", 100},
    };
    for (const auto& c : cases) {
        auto snapshot =
            UsageParser::parseGrok(std::string(R"({"config":)") + c.config + "}", std::nullopt, now);
        ASSERT_EQ(snapshot.windows.size(), 1u);
        EXPECT_EQ(snapshot.windows[0].id, "credits");
        EXPECT_DOUBLE_EQ(snapshot.windows[0].usedPercent, c.expected) << c.config;
    }
    UsageError noUsage = UsageError::notSignedIn("Grok doesn't report your usage for this period yet.");
    for (const char* config : {R"({"onDemandCap":{"val":0},"onDemandUsed":{"val":50}})",
                               R"({"onDemandCap":{"val":10}})", R"({"creditUsagePercent":"12"})", "{}"}) {
        EXPECT_EQ(
            errorOf([&] { UsageParser::parseGrok(std::string(R"({"config":)") + config + "}", {}, now); }),
            noUsage)
            << config;
    }
    EXPECT_EQ(errorOf([&] { UsageParser::parseGrok(R"({"creditUsagePercent":5})", {}, now); }),
              UsageError::unreadable());
    EXPECT_EQ(errorOf([&] { UsageParser::parseGrok("[]", {}, now); }), UsageError::unreadable());
}

TEST(UsageParserGrok, BillingPeriods) {
    struct Case {
        const char* name;
        const char* period;
        const char* title;
        std::optional<double> duration;
        std::optional<Date> resetsAt;
    };
    const Case cases[] = {
        {"month", R"("currentPeriod":{"start":"2026-03-01T00:00:00Z","end":"2026-03-31T00:00:00Z"})", "Month",
         2592000, utc(2026, 3, 31)},
        {"week", R"("currentPeriod":{"start":"2026-03-10T00:00:00Z","end":"2026-03-17T00:00:00Z"})", "Week",
         604800, utc(2026, 3, 17)},
        {"fortnight", R"("currentPeriod":{"start":"2026-03-10T00:00:00Z","end":"2026-03-24T00:00:00Z"})",
         "Period", 1209600, utc(2026, 3, 24)},
        {"starts tomorrow",
         R"("currentPeriod":{"start":"2026-03-15T00:00:00Z","end":"2026-04-15T00:00:00Z"})", "Period",
         std::nullopt, utc(2026, 4, 15)},
        {"billing keys",
         R"("billingPeriodStart":"2026-03-01T00:00:00Z","billingPeriodEnd":"2026-03-31T00:00:00Z")", "Month",
         2592000, utc(2026, 3, 31)},
        {"start without end",
         R"("currentPeriod":{"start":"2026-03-10T00:00:00Z"},"billingPeriodStart":"2026-03-01T00:00:00Z",)"
         R"("billingPeriodEnd":"2026-03-31T00:00:00Z")",
         "Month", 2592000, utc(2026, 3, 31)},
        {"unreadable end",
         R"("currentPeriod":{"start":"2026-03-10T00:00:00Z","end":"soon"},)"
         R"("billingPeriodStart":"2026-03-01T00:00:00Z","billingPeriodEnd":"2026-03-17T00:00:00Z")",
         "Week", 604800, utc(2026, 3, 17)},
        {"end without start",
         R"("currentPeriod":{"end":"2026-03-31T00:00:00Z"},"billingPeriodStart":"2026-03-01T00:00:00Z")",
         "Period", std::nullopt, utc(2026, 3, 31)},
        {"end before start",
         R"("currentPeriod":{"start":"2026-03-10T00:00:00Z","end":"2026-03-01T00:00:00Z"})", "Period",
         std::nullopt, utc(2026, 3, 1)},
        {"no period", R"("x":1)", "Period", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto body = std::string(R"({"config":{"creditUsagePercent":1,)") + c.period + "}}";
        auto snapshot = UsageParser::parseGrok(body, std::nullopt, now);
        ASSERT_EQ(snapshot.windows.size(), 1u) << c.name;
        EXPECT_EQ(snapshot.windows[0].title, c.title) << c.name;
        EXPECT_EQ(snapshot.windows[0].duration, c.duration) << c.name;
        EXPECT_EQ(snapshot.windows[0].resetsAt, c.resetsAt) << c.name;
    }
    FrenchScope french;
    auto french30 = UsageParser::parseGrok(
        R"({"config":{"creditUsagePercent":1,"currentPeriod":{"start":"2026-03-01T00:00:00Z","end":"2026-03-31T00:00:00Z"}}})",
        std::nullopt, now);
    EXPECT_EQ(french30.windows[0].title, "Mois");
    auto frenchPeriod = UsageParser::parseGrok(R"({"config":{"creditUsagePercent":1}})", std::nullopt, now);
    EXPECT_EQ(frenchPeriod.windows[0].title, "Période");
}

TEST(UsageParserGrok, Plans) {
    struct Case {
        const char* tiers;
        std::optional<std::string> passed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {R"("config":{"creditUsagePercent":1,"subscriptionTier":"SUBSCRIPTION_TIER_GROK_PRO"})", std::nullopt,
         "Grok Pro"},
        {R"("config":{"creditUsagePercent":1,"subscriptionTier":"SUBSCRIPTION_TIER_SUPERGROK"})",
         std::nullopt, "SuperGrok"},
        {R"("config":{"creditUsagePercent":1},"subscriptionTier":"SUBSCRIPTION_TIER_SUPER_GROK_HEAVY")",
         "SuperGrok", "Super Grok Heavy"},
        {R"("config":{"creditUsagePercent":1})", "SuperGrok", "SuperGrok"},
        {R"("config":{"creditUsagePercent":1,"subscriptionTier":3})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto snapshot = UsageParser::parseGrok(std::string("{") + c.tiers + "}", c.passed, now);
        EXPECT_EQ(snapshot.plan, c.expected) << c.tiers;
        EXPECT_EQ(snapshot.provider, UsageProvider::grok);
    }
}

TEST(UsageParserCredentials, Claude) {
    auto full = UsageParser::claudeCredentials(
        R"({"claudeAiOauth":{"accessToken":"  sk-ant-oat \n","expiresAt":1773480413120,"subscriptionType":"max"}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->token, "sk-ant-oat");
    EXPECT_EQ(full->expiresAt, Date(1773480413120ms));
    EXPECT_EQ(full->plan, "Max");

    auto bare =
        UsageParser::claudeCredentials(R"({"claudeAiOauth":{"accessToken":"t","expiresAt":"later"}})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->expiresAt, std::nullopt);
    EXPECT_EQ(bare->plan, std::nullopt);

    for (const char* bad :
         {R"({"claudeAiOauth":{"accessToken":"   "}})", R"({"claudeAiOauth":{"accessToken":5}})",
          R"({"claudeAiOauth":"t"})", R"({"accessToken":"t"})", "{", ""}) {
        EXPECT_EQ(UsageParser::claudeCredentials(bad), std::nullopt) << bad;
    }
}

TEST(UsageParserCredentials, Codex) {
    using Codex = UsageParser::CodexCredentials;
    EXPECT_EQ(UsageParser::codexCredentials(R"({"tokens":{"access_token":"a","account_id":"acc"}})"),
              (Codex{"a", "acc"}));
    EXPECT_EQ(UsageParser::codexCredentials(R"({"tokens":{"accessToken":"b","accountId":"camel"}})"),
              (Codex{"b", "camel"}));
    EXPECT_EQ(UsageParser::codexCredentials(R"({"tokens":{"access_token":" c ","account_id":""}})"),
              (Codex{" c ", std::nullopt}));
    EXPECT_EQ(UsageParser::codexCredentials(R"({"tokens":{"access_token":7,"accessToken":"d"}})"),
              (Codex{"d", std::nullopt}));
    for (const char* bad :
         {R"({"tokens":{"access_token":""}})", R"({"tokens":{}})", R"({"OPENAI_API_KEY":"sk"})", "[]"}) {
        EXPECT_EQ(UsageParser::codexCredentials(bad), std::nullopt) << bad;
    }
}

TEST(UsageParserCredentials, Grok) {
    auto signInOnly = UsageParser::grokCredentials(
        R"({"https://accounts.x.ai/sign-in":{"key":"s","expires_at":"2026-03-14T09:26:53Z","auth_mode":"oidc"}})");
    ASSERT_TRUE(signInOnly);
    EXPECT_EQ(signInOnly->token, "s");
    EXPECT_EQ(signInOnly->expiresAt, utc(2026, 3, 14, 9, 26, 53));
    EXPECT_EQ(signInOnly->plan, "SuperGrok");

    auto both = UsageParser::grokCredentials(
        R"({"https://accounts.x.ai/sign-in":{"key":"s"},"https://auth.x.ai/oauth":{"key":"i","auth_mode":"OIDC"}})");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->token, "i");
    EXPECT_EQ(both->plan, std::nullopt);

    auto custom =
        UsageParser::grokCredentials(R"({"http://127.0.0.1:9/x":{"key":"k"}})", "http://127.0.0.1:9");
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->token, "k");

    for (const char* bad :
         {R"({"https://auth.x.ai/oauth":{"key":""},"https://x/sign-in":{"key":7}})",
          R"({"https://elsewhere.example/token":{"key":"k"}})", R"({"https://auth.x.ai":"k"})", "[]"}) {
        EXPECT_EQ(UsageParser::grokCredentials(bad), std::nullopt) << bad;
    }
}

// Hostile or broken numbers: each gives a defined, unreadable field (or an
// unreadable answer), never a conversion out of range.
TEST(UsageParserHostileNumbers, CodexWindows) {
    struct Case {
        const char* window;
        const char* title;
        std::optional<double> duration;
        std::optional<Date> resetsAt;
        double used;
    };
    const Case cases[] = {
        {R"({"used_percent":1,"limit_window_seconds":1e300})", "Session", std::nullopt, std::nullopt, 1},
        {R"({"used_percent":1,"limit_window_seconds":-1e300})", "Session", std::nullopt, std::nullopt, 1},
        {R"({"used_percent":1,"limit_window_seconds":18446744073709551616})", "Session", std::nullopt,
         std::nullopt, 1},
        {R"({"used_percent":1,"limit_window_seconds":9.3e18})", "Session", std::nullopt, std::nullopt, 1},
        {R"({"used_percent":1,"limit_window_seconds":4e9})", "Session", std::nullopt, std::nullopt, 1},
        {R"({"used_percent":1,"limit_window_seconds":-5})", "Session", -5, std::nullopt, 1},
        {R"({"used_percent":1,"limit_window_seconds":31536000})", "Session", 31536000, std::nullopt, 1},
        {R"({"used_percent":1,"limit_window_seconds":"18000"})", "Session", std::nullopt, std::nullopt, 1},
        {R"({"used_percent":1,"reset_at":1e300})", "Session", std::nullopt, std::nullopt, 1},
        {R"({"used_percent":1,"reset_at":-1e300})", "Session", std::nullopt, std::nullopt, 1},
        {R"({"used_percent":1,"reset_at":-1})", "Session", std::nullopt, std::nullopt, 1},
        {R"({"used_percent":1,"reset_at":7258118400})", "Session", std::nullopt, std::nullopt, 1},
        {R"({"used_percent":1,"reset_at":7258118399})", "Session", std::nullopt,
         UsageParser::unixSeconds(7258118399), 1},
        {R"({"used_percent":1e300})", "Session", std::nullopt, std::nullopt, 100},
        {R"({"used_percent":-1e300})", "Session", std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto snapshot = UsageParser::parseCodex(
            std::string(R"({"rate_limit":{"primary_window":)") + c.window + "}}", now);
        ASSERT_EQ(snapshot.windows.size(), 1u) << c.window;
        const auto& window = snapshot.windows[0];
        EXPECT_EQ(window.title, c.title) << c.window;
        EXPECT_EQ(window.duration, c.duration) << c.window;
        EXPECT_EQ(window.resetsAt, c.resetsAt) << c.window;
        EXPECT_EQ(window.usedPercent, c.used) << c.window;
        EXPECT_NO_THROW(window.timeRemainingFraction(now));
    }
    // Beyond what JSON can hold: not JSON at all.
    EXPECT_EQ(errorOf([&] {
                  UsageParser::parseCodex(R"({"rate_limit":{"primary_window":{"used_percent":1e400}}})", now);
              }),
              UsageError::unreadable());
}

TEST(UsageParserHostileNumbers, DatesOutsideTheCalendar) {
    for (const char* text : {"9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z", "2262-04-12T00:00:00Z",
                             "2200-01-01T00:00:00Z", "1969-12-31T23:59:59Z", "1970-01-01T00:30:00+01:00"}) {
        EXPECT_EQ(UsageParser::isoDate(text), std::nullopt) << text;
    }
    EXPECT_EQ(UsageParser::isoDate("2199-12-31T23:59:59Z"), utc(2199, 12, 31, 23, 59, 59));
    EXPECT_EQ(UsageParser::isoDate("1970-01-01T00:00:00Z"), Date());

    auto claude = UsageParser::parseClaude(
        R"({"five_hour":{"utilization":1e308,"resets_at":"9999-12-31T23:59:59Z"},)"
        R"("seven_day":{"utilization":-1e308,"resets_at":"0001-01-01T00:00:00.5Z"}})",
        std::nullopt, now);
    ASSERT_EQ(claude.windows.size(), 2u);
    EXPECT_EQ(claude.windows[0], UsageWindow("session", "Session · 5 h", 100, std::nullopt, 18000));
    EXPECT_EQ(claude.windows[1], UsageWindow("weekly", "Week", 0, std::nullopt, 604800));

    // A period from year 1 to year 9999 is no period at all.
    auto grok = UsageParser::parseGrok(
        R"({"config":{"creditUsagePercent":1e308,"currentPeriod":{"start":"0001-01-01T00:00:00Z",)"
        R"("end":"9999-12-31T00:00:00Z"}}})",
        std::nullopt, now);
    EXPECT_EQ(grok.windows[0], UsageWindow("credits", "Period", 100, std::nullopt, std::nullopt));
    auto ratio = UsageParser::parseGrok(
        R"({"config":{"onDemandCap":{"val":1e-300},"onDemandUsed":{"val":1e300}}})", std::nullopt, now);
    EXPECT_EQ(ratio.windows[0].usedPercent, 100);
    auto negative = UsageParser::parseGrok(R"({"config":{"creditUsagePercent":-1e308}})", std::nullopt, now);
    EXPECT_EQ(negative.windows[0].usedPercent, 0);
}

TEST(UsageParserHostileNumbers, SignInExpiries) {
    // Held to the calendar: a far-past expiry still reads as expired, a far-future one as valid.
    auto past = UsageParser::claudeCredentials(R"({"claudeAiOauth":{"accessToken":"t","expiresAt":-1e300}})");
    auto future =
        UsageParser::claudeCredentials(R"({"claudeAiOauth":{"accessToken":"t","expiresAt":1e300}})");
    ASSERT_TRUE(past && past->expiresAt && future && future->expiresAt);
    EXPECT_EQ(*past->expiresAt, Date());
    EXPECT_GT(*future->expiresAt, utc(2199, 12, 31));
    auto grok = UsageParser::grokCredentials(
        R"({"https://auth.x.ai/oauth":{"key":"k","expires_at":"9999-12-31T23:59:59Z"}})");
    ASSERT_TRUE(grok);
    EXPECT_EQ(grok->expiresAt, std::nullopt);
}

TEST(UsageParserCredentials, TextsThatWouldSplitAHeaderAreUnreadable) {
    const char* claude[] = {
        R"({"claudeAiOauth":{"accessToken":"sk-ant\r\nX-Injected: 1"}})",
        R"({"claudeAiOauth":{"accessToken":"sk\nant"}})",
        R"({"claudeAiOauth":{"accessToken":"sk\u0000ant"}})",
    };
    for (const char* bytes : claude)
        EXPECT_EQ(UsageParser::claudeCredentials(bytes), std::nullopt) << bytes;
    // Line ends around the token are trimmed away, so the token itself is fine.
    EXPECT_EQ(UsageParser::claudeCredentials(R"({"claudeAiOauth":{"accessToken":"\r\nsk-ant\n"}})")->token,
              "sk-ant");

    const char* codex[] = {
        R"({"tokens":{"access_token":"a\r\nX-Injected: 1"}})",
        R"({"tokens":{"access_token":"a","account_id":"acct\nX-Injected: 1"}})",
        R"({"tokens":{"accessToken":"a","accountId":"acct\u0000"}})",
        R"({"tokens":{"access_token":"a\r"}})",
    };
    for (const char* bytes : codex)
        EXPECT_EQ(UsageParser::codexCredentials(bytes), std::nullopt) << bytes;

    const char* grok[] = {
        R"({"https://auth.x.ai/oauth":{"key":"k\r\nX-Injected: 1"}})",
        R"({"https://accounts.x.ai/sign-in":{"key":"k\u0000"}})",
    };
    for (const char* bytes : grok)
        EXPECT_EQ(UsageParser::grokCredentials(bytes), std::nullopt) << bytes;
}
