/*
 * Turns the JSON answers of the usage endpoints into UsageSnapshot values and the tools' sign-in
 * files into credentials, keeping no state between calls. The snapshot parsers throw a UsageError
 * when they cannot produce a window, while the credential readers return nothing. In both, lookups
 * are chained without testing each parent, and mostly the final value alone is checked. Dates sent
 * as text go through isoDate, and numeric ones through serverMoment or unixSeconds. The first two
 * refuse a moment outside the calendar span, and the last moves it to the nearest end.
 */
#include "UsageParser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "JSONAccess.h"
#include "L10n.h"
#include "Text.h"

namespace quillmet {
namespace {

using json = nlohmann::json;
using Date = UsageParser::Date;

using namespace JSONAccess;

std::optional<std::string> text(const json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The moments a date may take, 1970-01-01 to 2199-12-31 (Unix seconds). The
// clock counts nanoseconds in 64 bits; within this span any two dates, or a
// date and now, can be subtracted without overflow.
constexpr int64_t earliestSecond = 0;
// The end is exclusive: range checks refuse this very second, and unixSeconds clamps to the one
// before it.
constexpr int64_t endSecond = 7258118400; // 2200-01-01T00:00:00Z

// Window lengths beyond a century in either direction are nonsense: they are
// read as no length rather than converted.
constexpr double longestWindowSeconds = 100 * 365.25 * 86400;

// The whole seconds stay integers and only the fraction passes through a double, so a large count
// loses no precision. The caller must have checked the range first, because the conversion to the
// clock's unit multiplies the count.
Date fromWholeSeconds(int64_t seconds, double fraction = 0) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds))) +
           std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(fraction));
}

// A moment that a server sends, in Unix seconds: nothing when it is not a
// moment of the calendar above.
std::optional<Date> serverMoment(double seconds) {
    // NaN compares false with both bounds, so without the isfinite test it would pass as a valid
    // moment.
    if (!std::isfinite(seconds) || seconds < static_cast<double>(earliestSecond) ||
        seconds >= static_cast<double>(endSecond)) {
        return std::nullopt;
    }
    // The range check has to come before this call, which clamps: 1e12 gives nothing here, but
    // unixSeconds alone would make it the last second of 2199.
    return UsageParser::unixSeconds(seconds);
}

// A window length in whole seconds (the fraction dropped); nothing when it is
// not finite or beyond a century, so no conversion ever overflows.
std::optional<int64_t> wholeSeconds(std::optional<double> seconds) {
    // Tested before the cast, since converting a double that does not fit the integer type is
    // undefined. The limit applies to the magnitude, so a short negative length passes: 18000.9
    // gives 18000 and -5.5 gives -5.
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > longestWindowSeconds)
        return std::nullopt;
    return static_cast<int64_t>(*seconds);
}

// A credential goes into a request header: a line break or NUL in it would
// end the header early, so such a sign-in counts as unreadable.
bool fitsInHeader(const std::string& text) {
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

std::optional<Date> isoDateAt(const json* value) {
    auto string = text(value);
    return string ? UsageParser::isoDate(*string) : std::nullopt;
}

// Reads exactly `count` digits, with no sign or space allowed. `pos` and `out` change only on
// success. Callers ask for four digits at most, so the int cannot overflow.
bool parseDigits(std::string_view text, size_t& pos, size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

std::string asciiUpperWords(std::string_view text) {
    std::string out(text);
    bool wordStart = true;
    for (char& c : out) {
        // The character functions are undefined for negative values, which a plain char holding a
        // non-ASCII byte can have.
        unsigned char byte = static_cast<unsigned char>(c);
        if (std::isspace(byte)) {
            wordStart = true;
            continue;
        }
        c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
        wordStart = false;
    }
    return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern is found at every position, so the loop would never end.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Continues after the inserted text, so a replacement that contains the pattern is not
        // replaced again.
        pos += to.size();
    }
}

} // namespace

// Reads strictly from left to right, with `pos` moved on by each helper that succeeds. The first
// mismatch ends the parse, so no field is used before it has been set. Field widths are fixed:
// "2025-1-05" is refused for its one-digit month.
std::optional<Date> UsageParser::isoDate(std::string_view text) {
    size_t pos = 0;
    int year, month, day, hour, minute, second;
    if (!parseDigits(text, pos, 4, year) || !expect(text, pos, '-') || !parseDigits(text, pos, 2, month) ||
        !expect(text, pos, '-') || !parseDigits(text, pos, 2, day) || !expect(text, pos, 'T') ||
        !parseDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !parseDigits(text, pos, 2, minute) ||
        !expect(text, pos, ':') || !parseDigits(text, pos, 2, second)) {
        return std::nullopt;
    }
    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        size_t start = pos;
        double scale = 0.1;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Each digit weighs a tenth of the one before: ".25" adds 0.2, then 0.05.
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A decimal point must be followed by at least one digit.
        if (pos == start) return std::nullopt;
    }
    int offsetSeconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        // The offset is signed here and subtracted later to reach UTC. For
        // 1970-01-02T01:00:00+02:00 the sum is 86400 + 3600 - 7200 = 82800, which is 23:00 UTC on
        // the day before.
        int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int offsetHours, offsetMinutes;
        if (!parseDigits(text, pos, 2, offsetHours) || !expect(text, pos, ':') ||
            !parseDigits(text, pos, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    // parseDigits accepts any two digits, so the ranges are checked here. Text left after the zone
    // is refused, and so is a leap second written as 60.
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    std::chrono::year_month_day date{std::chrono::year{year},
                                     std::chrono::month{static_cast<unsigned>(month)},
                                     std::chrono::day{static_cast<unsigned>(day)}};
    // Catches month 13 and days the month does not have, such as 30 February.
    if (!date.ok()) return std::nullopt;
    // Counted in whole seconds first (years 0 to 9999 fit easily), then held to
    // the calendar before the clock's nanoseconds are reached.
    int64_t seconds = std::chrono::sys_days(date).time_since_epoch().count() * int64_t{86400} + hour * 3600 +
                      minute * 60 + second - offsetSeconds;
    // Tested after the offset is applied, since that can cross the border:
    // 1970-01-01T00:30:00+01:00 comes to -1800 and is refused.
    if (seconds < earliestSecond || seconds >= endSecond) return std::nullopt;
    return fromWholeSeconds(seconds, fraction);
}

std::optional<Date> UsageParser::unixSeconds(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    // Clamping would let NaN through, hence the test above. A value of -5 becomes 0, the first
    // moment of 1970.
    seconds = std::clamp(seconds, static_cast<double>(earliestSecond), static_cast<double>(endSecond - 1));
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

std::string UsageParser::capitalizedFirst(std::string_view text) {
    if (text.empty()) return "";
    int32_t pos = 0;
    UChar32 first;
    // Decodes one code point and leaves `pos` just after it. A negative result means invalid
    // UTF-8, and the text is then returned untouched.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), pos, static_cast<int32_t>(text.size()), first);
    if (first < 0) return std::string(text);
    // Maps one code point to one code point, so a letter whose capital form needs two stays as it
    // is. The capital may take a different number of bytes, which is why the result is built from
    // a separate buffer and the rest after `pos`.
    UChar32 upper = u_toupper(first);
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, upper, failed);
    if (failed) return std::string(text);
    return std::string(buffer, static_cast<size_t>(length)) +
           std::string(text.substr(static_cast<size_t>(pos)));
}

std::string UsageParser::title(std::optional<int64_t> windowSeconds, std::string_view fallbackID) {
    // Exact lengths are tried first: 30 days, 7 days, 5 hours. Other lengths under a day are
    // rounded down to hours, so 10800 gives "Session · 3 h". Zero, negative and unlisted longer
    // lengths fall through to the id.
    if (windowSeconds) {
        int64_t seconds = *windowSeconds;
        if (seconds == 2592000) return tr("Mois", "Month");
        if (seconds == 604800) return tr("Semaine", "Week");
        if (seconds == 18000) return "Session · 5 h";
        if (seconds >= 1 && seconds <= 86399) return "Session · " + std::to_string(seconds / 3600) + " h";
    }
    if (fallbackID == "session") return "Session";
    return tr("Semaine", "Week");
}

UsageSnapshot UsageParser::parseClaude(std::string_view body, const std::optional<std::string>& plan,
                                       Date now) {
    auto root = parseObject(body);
    if (!root) throw UsageError::unreadable();

    struct Row {
        const char* key;
        const char* id;
        std::string title;
    };
    const Row rows[] = {
        {"five_hour", "session", "Session · 5 h"},
        {"seven_day", "weekly", tr("Semaine", "Week")},
        {"seven_day_sonnet", "weekly-sonnet", tr("Semaine · Sonnet", "Week · Sonnet")},
        {"seven_day_opus", "weekly-opus", tr("Semaine · Opus", "Week · Opus")},
    };
    std::vector<UsageWindow> windows;
    for (const auto& row : rows) {
        const json* window = objectAt(&*root, row.key);
        auto used = number(member(window, "utilization"));
        // A limit without a numeric utilization is left out rather than shown as zero. An
        // unreadable reset date, by contrast, only leaves the window without one.
        if (!used) continue;
        // The length is not read from the answer but follows from the id: 5 hours for the session,
        // 7 days for the others. The string_view makes this compare text instead of pointers.
        double duration = row.id == std::string_view("session") ? 18000 : 604800;
        windows.emplace_back(row.id, row.title, *used, isoDateAt(member(window, "resets_at")), duration);
    }
    // A returned snapshot therefore holds at least one window.
    if (windows.empty()) throw UsageError::unreadable();
    return UsageSnapshot{UsageProvider::claude, plan, std::move(windows), now};
}

UsageSnapshot UsageParser::parseCodex(std::string_view body, Date now) {
    auto root = parseObject(body);
    if (!root) throw UsageError::unreadable();
    const json* limits = objectAt(&*root, "rate_limit");

    std::vector<UsageWindow> windows;
    // The key decides only the id; the title follows the reported length. A primary window of
    // 604800 seconds keeps the id "session" but is titled as a week.
    for (auto [key, id] : {std::pair{"primary_window", "session"}, std::pair{"secondary_window", "weekly"}}) {
        const json* window = objectAt(limits, key);
        auto used = number(member(window, "used_percent"));
        if (!used) continue;
        // A length that is missing or refused leaves the duration empty, and the title then comes
        // from the id.
        std::optional<int64_t> length = wholeSeconds(number(member(window, "limit_window_seconds")));
        std::optional<Date> resetsAt;
        if (auto seconds = number(member(window, "reset_at"))) resetsAt = serverMoment(*seconds);
        std::optional<double> duration;
        if (length) duration = static_cast<double>(*length);
        windows.emplace_back(id, title(length, id), *used, resetsAt, duration);
    }
    if (windows.empty()) throw UsageError::unreadable();

    std::optional<std::string> plan;
    if (auto type = text(member(&*root, "plan_type"))) plan = capitalizedFirst(*type);
    return UsageSnapshot{UsageProvider::codex, plan, std::move(windows), now};
}

UsageSnapshot UsageParser::parseGrok(std::string_view body, const std::optional<std::string>& plan,
                                     Date now) {
    auto root = parseObject(body);
    if (!root) throw UsageError::unreadable();
    const json* config = objectAt(&*root, "config");
    if (!config) throw UsageError::unreadable();

    std::optional<double> used;
    // The direct percentage wins. Otherwise it is worked out from the on-demand amounts: 20 used
    // of a cap of 50 gives 40. The cap must be above zero because it is the divisor, and spending
    // beyond it gives more than 100.
    if (auto percent = number(member(config, "creditUsagePercent")); percent && std::isfinite(*percent)) {
        used = *percent;
    } else {
        auto val = [&](const char* key) { return number(member(objectAt(config, key), "val")); };
        auto cap = val("onDemandCap");
        auto spend = val("onDemandUsed");
        if (cap && *cap > 0 && spend) used = *spend / *cap * 100;
    }
    if (!used) {
        throw UsageError::notSignedIn(tr("Grok ne publie pas encore ton utilisation pour cette période.",
                                         "Grok doesn't report your usage for this period yet."));
    }

    const json* period = objectAt(config, "currentPeriod");
    std::optional<Date> end = isoDateAt(member(period, "end"));
    if (!end) end = isoDateAt(member(config, "billingPeriodEnd"));
    std::optional<Date> start;
    // The start comes from currentPeriod when that object has an "end" key, and from the billing
    // dates otherwise. The test is on the key, not on whether its date could be read.
    if (period && period->contains("end")) {
        start = isoDateAt(member(period, "start"));
    } else {
        start = isoDateAt(member(config, "billingPeriodStart"));
    }

    std::string windowTitle = tr("Période", "Period");
    std::optional<double> duration;
    // A length counts only when the dates are in order and the period has begun; otherwise the
    // window keeps the general title and no duration. About 7 days reads as a week and 27 or more
    // as a month, which covers February. A 14-day period keeps the general title but still gets
    // its duration.
    if (start && end && *end > *start && *start <= now) {
        double seconds = std::chrono::duration<double>(*end - *start).count();
        double days = seconds / 86400;
        if (days >= 6.5 && days <= 7.5) {
            windowTitle = tr("Semaine", "Week");
        } else if (days >= 27) {
            windowTitle = tr("Mois", "Month");
        }
        duration = seconds;
    }

    std::optional<std::string> tier = text(member(config, "subscriptionTier"));
    if (!tier) tier = text(member(&*root, "subscriptionTier"));
    std::optional<std::string> planName = plan;
    // A tier in the answer replaces the plan passed in. The steps depend on their order:
    // "SUBSCRIPTION_TIER_SUPERGROK_HEAVY" loses its prefix while the underscores are still there,
    // becomes "Supergrok Heavy", and only in that spelling matches the last replacement, giving
    // "SuperGrok Heavy".
    if (tier) {
        std::string name = *tier;
        replaceAll(name, "SUBSCRIPTION_TIER_", "");
        std::replace(name.begin(), name.end(), '_', ' ');
        name = asciiUpperWords(Text::asciiLowered(name));
        replaceAll(name, "Supergrok", "SuperGrok");
        planName = name;
    }

    std::vector<UsageWindow> windows;
    windows.emplace_back("credits", windowTitle, *used, end, duration);
    return UsageSnapshot{UsageProvider::grok, planName, std::move(windows), now};
}

std::optional<UsageParser::Credentials> UsageParser::claudeCredentials(std::string_view bytes) {
    auto root = parseObject(bytes);
    if (!root) return std::nullopt;
    const json* oauth = objectAt(&*root, "claudeAiOauth");
    if (!oauth) return std::nullopt;
    auto token = text(member(oauth, "accessToken"));
    if (!token) return std::nullopt;
    // Trimmed before the tests, so they judge the token exactly as it is returned.
    std::string trimmed = Text::trimmed(*token);
    if (trimmed.empty() || !fitsInHeader(trimmed)) return std::nullopt;

    Credentials credentials{trimmed, std::nullopt, std::nullopt};
    // The file counts in milliseconds: 1700000000000 becomes 1700000000 seconds. A missing expiry
    // does not invalidate the sign-in.
    if (auto millis = number(member(oauth, "expiresAt"))) credentials.expiresAt = unixSeconds(*millis / 1000);
    if (auto type = text(member(oauth, "subscriptionType"))) credentials.plan = capitalizedFirst(*type);
    return credentials;
}

std::optional<UsageParser::CodexCredentials> UsageParser::codexCredentials(std::string_view bytes) {
    auto root = parseObject(bytes);
    if (!root) return std::nullopt;
    const json* tokens = objectAt(&*root, "tokens");
    if (!tokens) return std::nullopt;
    auto token = text(member(tokens, "access_token"));
    // The second spelling is tried only when the first is missing or not a string. An empty
    // access_token does not fall back; it makes the sign-in unreadable.
    if (!token) token = text(member(tokens, "accessToken"));
    if (!token || token->empty() || !fitsInHeader(*token)) return std::nullopt;
    const json* account = member(tokens, "account_id");
    if (!account || !account->is_string()) account = member(tokens, "accountId");
    CodexCredentials credentials{*token, std::nullopt};
    // The account id is optional: a missing or empty one is left out. One that does not fit in a
    // header rejects the whole sign-in, even with a good token.
    if (account && account->is_string() && !account->get_ref<const std::string&>().empty()) {
        const auto& id = account->get_ref<const std::string&>();
        if (!fitsInHeader(id)) return std::nullopt;
        credentials.accountID = id;
    }
    return credentials;
}

std::optional<UsageParser::Credentials> UsageParser::grokCredentials(std::string_view bytes,
                                                                     std::string_view issuerBase) {
    auto root = parseObject(bytes);
    if (!root) return std::nullopt;
    // Several entries of one kind: the first in key order is taken.
    const json* issuer = nullptr;
    const json* signIn = nullptr;
    for (auto it = root->begin(); it != root->end(); ++it) {
        auto key = text(member(&it.value(), "key"));
        // Only objects with a non-empty string "key" become candidates, so the dereferences of
        // that text after the loop cannot fail.
        if (!it.value().is_object() || !key || key->empty()) continue;
        const std::string& address = it.key();
        // Every address starts with an empty prefix, so an empty issuerBase must match none. An
        // address that fits both kinds counts as an issuer entry.
        if (!issuerBase.empty() && Text::startsWith(address, issuerBase)) {
            if (!issuer) issuer = &it.value();
        } else if (address.find("/sign-in") != std::string::npos) {
            if (!signIn) signIn = &it.value();
        }
    }
    // An issuer entry wins wherever it stands. If its key does not fit in a header, the result is
    // nothing; the other entry is not tried instead.
    const json* entry = issuer ? issuer : signIn;
    if (!entry || !fitsInHeader(*text(member(entry, "key")))) return std::nullopt;

    Credentials credentials{*text(member(entry, "key")), isoDateAt(member(entry, "expires_at")),
                            std::nullopt};
    // Comparing optionals lets a missing auth_mode count as simply unequal.
    if (text(member(entry, "auth_mode")) == std::optional<std::string>("oidc"))
        credentials.plan = "SuperGrok";
    return credentials;
}

} // namespace quillmet
