#include "CursorUsage.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "ChromiumCrypto.h"
#include "JSONAccess.h"
#include "L10n.h"
#include "UsageParser.h"

namespace quillmet {

namespace {

using json = nlohmann::json;
using Date = CursorUsage::Date;

constexpr double oneWeek = 604800;

// Wipes the credentials a fetch holds, whatever the way out.
struct Secrets {
    std::string token;
    std::string cookie;
    ~Secrets() {
        ChromiumCrypto::wipe(token);
        ChromiumCrypto::wipe(cookie);
    }
};

// A request whose header values (the cookie among them) are wiped once it is done.
struct SentRequest {
    UsageRequest request;
    ~SentRequest() {
        for (auto& header : request.headers)
            ChromiumCrypto::wipe(header.second);
    }
};

using namespace JSONAccess;

const std::string* text(const json* value) {
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<Date> isoDate(const json* value) {
    const std::string* string = text(value);
    return string ? UsageParser::isoDate(*string) : std::nullopt;
}

double seconds(Date::duration span) {
    return std::chrono::duration<double>(span).count();
}

std::string sessionRejectedText() {
    return tr("Session Cursor refusée. Ouvre Cursor pour te reconnecter.",
              "Cursor session rejected. Open Cursor to sign in again.");
}

// How a flag reads in the diagnostic line. Arrays and objects are not spelt
// out, so nothing but flags and plan names reaches the log.
std::string describe(const json* value) {
    if (!value) return "∅";
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return value->get<bool>() ? "1" : "0";
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return std::to_string(static_cast<long long>(number));
    }
    if (value->is_number() || value->is_null()) return value->dump();
    if (value->is_array()) return "[…]";
    return "{…}";
}

bool isWordSeparator(UChar32 c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

} // namespace

UsageSnapshot UsageFetcher::fetchCursor() {
    return CursorUsage::fetchCursor();
}

UsageSnapshot CursorUsage::fetchCursor() {
    return fetchCursor(Settings());
}

UsageRequest CursorUsage::request(std::string_view path, std::string_view method, const std::string& cookie,
                                  const std::string& baseURL) {
    UsageRequest request;
    request.method = std::string(method);
    request.url = baseURL + std::string(path);
    request.timeout = std::chrono::milliseconds(20000);
    request.headers = {{"Cookie", cookie}, {"Accept", "application/json"}, {"User-Agent", "Quillmet"}};
    if (method == "POST") {
        request.headers.emplace_back("Origin", baseURL);
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = "{}";
    }
    return request;
}

UsageSnapshot CursorUsage::fetchCursor(const Settings& settings) {
    Secrets secrets;
    secrets.token = CursorAuth::accessToken(settings.source);

    if (const auto expiresAt = CursorAuth::expiry(secrets.token)) {
        if (*expiresAt - std::chrono::system_clock::now() < std::chrono::seconds(60)) {
            throw UsageError::expired(
                tr("Session Cursor expirée. Ouvre Cursor pour te reconnecter, puis clique sur ↻.",
                   "Cursor session expired. Open Cursor to sign in again, then click ↻."));
        }
    }

    auto cookie = CursorAuth::cookieHeader(secrets.token);
    if (!cookie) {
        UsageLog::write("cursor: jeton sans identifiant utilisateur exploitable");
        throw UsageError::unreadable();
    }
    secrets.cookie = std::move(*cookie);
    ChromiumCrypto::wipe(*cookie);

    // One after the other: the Grok Bot status only once the summary is in.
    SentRequest summaryRequest{request(summaryPath, "GET", secrets.cookie, settings.baseURL)};
    const std::string summary = UsageFetcher::send(summaryRequest.request, sessionRejectedText(), "cursor");

    std::optional<std::string> grokBot;
    SentRequest grokRequest{request(grokBotPath, "POST", secrets.cookie, settings.baseURL)};
    try {
        grokBot = UsageFetcher::send(grokRequest.request, "", "cursor-grok-bot");
    } catch (const UsageError&) {
        // The allowance is optional: the summary alone still makes a snapshot.
    }

    UsageLog::write("cursor: " + cursorFlags(summary, grokBot));
    return parseCursor(summary, grokBot, std::chrono::system_clock::now());
}

UsageSnapshot CursorUsage::parseCursor(std::string_view summary, const std::optional<std::string>& grokBot,
                                       Date now) {
    const auto root = parseObject(summary);
    if (!root) throw UsageError::unreadable();

    const json* individual = objectAt(&*root, "individualUsage");
    const json* plan = objectAt(individual, "plan");
    const json* overall = objectAt(individual, "overall");
    const json* onDemand = objectAt(individual, "onDemand");
    const bool unlimited = boolean(member(&*root, "isUnlimited")).value_or(false);

    std::optional<UsageWindow> grokWindow;
    std::optional<json> grokRoot;
    if (grokBot) {
        grokWindow = parseCursorGrokBot(*grokBot);
        grokRoot = parseObject(*grokBot);
    }
    const json* grok = grokRoot ? &*grokRoot : nullptr;
    const bool unified = boolean(member(grok, "isUnified")).value_or(false) && grokWindow.has_value();

    const auto cycleStart = isoDate(member(&*root, "billingCycleStart"));
    const auto cycleEnd = isoDate(member(&*root, "billingCycleEnd"));
    std::optional<double> cycleLength;
    if (cycleStart && cycleEnd && *cycleEnd > *cycleStart) cycleLength = seconds(*cycleEnd - *cycleStart);

    std::vector<UsageWindow> windows;

    if (!unlimited && !unified) {
        std::optional<double> share;
        const auto limit = number(member(plan, "limit"));
        if (limit && *limit > 0) {
            if (auto percent = number(member(plan, "totalPercentUsed")))
                share = percent;
            else if (auto used = number(member(plan, "used")))
                share = *used / *limit * 100;
        } else {
            const auto used = number(member(overall, "used"));
            const auto overallLimit = number(member(overall, "limit"));
            if (used && overallLimit && *overallLimit > 0) share = *used / *overallLimit * 100;
        }
        if (share)
            windows.emplace_back("plan", tr("Forfait du mois", "Monthly plan"), *share, cycleEnd,
                                 cycleLength);
    }

    if (onDemand && boolean(member(onDemand, "enabled")) != std::optional<bool>(false)) {
        const auto used = number(member(onDemand, "used"));
        const auto limit = number(member(onDemand, "limit"));
        if (used && limit && *limit > 0)
            windows.emplace_back("on-demand", tr("À la demande", "On-demand"), *used / *limit * 100, cycleEnd,
                                 cycleLength);
    }

    if (grokWindow) {
        if (unified) {
            windows.insert(windows.begin(),
                           UsageWindow("shared-weekly",
                                       tr("Semaine · crédit X partagé", "Week · shared X credit"),
                                       grokWindow->usedPercent, grokWindow->resetsAt, grokWindow->duration));
        } else {
            windows.push_back(*grokWindow);
        }
    }

    if (windows.empty()) {
        if (unlimited)
            throw UsageError::notSignedIn(tr("Offre Cursor illimitée : pas de quota à afficher.",
                                             "Unlimited Cursor plan: no quota to show."));
        throw UsageError::unreadable();
    }

    std::optional<std::string> name;
    if (const std::string* planName = text(member(grok, "cursorPlanName"))) {
        name = *planName;
    } else if (const std::string* membership = text(member(&*root, "membershipType"))) {
        std::string spaced = *membership;
        for (char& c : spaced) {
            if (c == '_') c = ' ';
        }
        name = capitalized(spaced);
    }
    if (unified) {
        name = name ? *name + tr(" · X unifié", " · unified X") : tr("X unifié", "unified X");
    }
    const bool hasPlanWindow = std::any_of(windows.begin(), windows.end(),
                                           [](const UsageWindow& window) { return window.id == "plan"; });
    if (unlimited && !hasPlanWindow) {
        name = name ? *name + " · " + tr("illimité", "unlimited") : tr("illimité", "unlimited");
    }

    return UsageSnapshot{UsageProvider::cursor, std::move(name), std::move(windows), now};
}

std::optional<UsageWindow> CursorUsage::parseCursorGrokBot(std::string_view grokBot) {
    const auto root = parseObject(grokBot);
    if (!root) return std::nullopt;
    if (boolean(member(&*root, "includedLimitZero")) == std::optional<bool>(true)) return std::nullopt;
    if (boolean(member(&*root, "hasNonZeroIncludedLimit")) == std::optional<bool>(false)) return std::nullopt;
    const auto share = number(member(&*root, "usagePercent"));
    if (!share || !std::isfinite(*share)) return std::nullopt;

    const auto reset = isoDate(member(&*root, "nextResetTimestampUtc"));
    const auto start = isoDate(member(&*root, "currentPeriodStart"));
    double duration = oneWeek;
    if (start && reset && *reset > *start) duration = seconds(*reset - *start);
    return UsageWindow("grok-bot", tr("Grok Bot · semaine", "Grok Bot · week"), *share, reset, duration);
}

std::string CursorUsage::cursorFlags(std::string_view summary, const std::optional<std::string>& grokBot) {
    const json empty = json::object();
    const auto summaryRoot = parseObject(summary);
    const auto grokRoot = grokBot ? parseObject(*grokBot) : std::nullopt;
    const json* s = summaryRoot ? &*summaryRoot : &empty;
    const json* g = grokRoot ? &*grokRoot : &empty;

    const auto limit = number(member(objectAt(objectAt(s, "individualUsage"), "plan"), "limit"));
    const bool planLimitPositive = limit && *limit > 0;

    return "isUnified=" + describe(member(g, "isUnified")) +
           " isUnlimited=" + describe(member(s, "isUnlimited")) +
           " limitType=" + describe(member(s, "limitType")) +
           " membershipType=" + describe(member(s, "membershipType")) +
           " cursorPlanName=" + describe(member(g, "cursorPlanName")) +
           " grokPlanLabel=" + describe(member(g, "grokPlanLabel")) +
           " billingBrand=" + describe(member(g, "billingBrand")) +
           " grokReset=" + describe(member(g, "nextResetTimestampUtc")) +
           " planLimitPositive=" + (planLimitPositive ? "true" : "false");
}

std::string CursorUsage::capitalized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto length = static_cast<int32_t>(text.size());
    bool wordStart = true;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        if (c < 0) {
            // Not UTF-8: kept as it is.
            out.append(text.data() + start, static_cast<size_t>(i - start));
            wordStart = false;
            continue;
        }
        if (isWordSeparator(c)) {
            wordStart = true;
        } else {
            c = wordStart ? u_toupper(c) : u_tolower(c);
            wordStart = false;
        }
        char buffer[4];
        int32_t written = 0;
        U8_APPEND_UNSAFE(buffer, written, c);
        out.append(buffer, static_cast<size_t>(written));
    }
    return out;
}

} // namespace quillmet
