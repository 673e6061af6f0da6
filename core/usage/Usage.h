#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Error.h"

namespace quillmet {

// The subscriptions whose usage limits are tracked, in display and polling order.
enum class UsageProvider { claude, codex, cursor, grok };

inline constexpr std::array<UsageProvider, 4> allUsageProviders{UsageProvider::claude, UsageProvider::codex,
                                                                UsageProvider::cursor, UsageProvider::grok};

// "claude", "codex", "cursor", "grok": the stored form and the id.
std::string usageProviderID(UsageProvider provider);
// "Claude", "Codex", "Cursor", "Grok" in both languages.
std::string usageProviderDisplayName(UsageProvider provider);
// Exact, case-sensitive match of the id; anything else gives nothing.
std::optional<UsageProvider> usageProviderFromID(std::string_view text);

// One limit window of a provider. Built once; the used share is held to 0...100.
struct UsageWindow {
    using Date = std::chrono::system_clock::time_point;

    std::string id;    // stable key within the provider ("session", "weekly", …)
    std::string title; // already in the user's language
    double usedPercent = 0;
    std::optional<Date> resetsAt;
    std::optional<double> duration; // seconds

    UsageWindow(std::string id, std::string title, double usedPercent, std::optional<Date> resetsAt,
                std::optional<double> duration);

    double remainingPercent() const { return 100.0 - usedPercent; }

    // The share of the window still to run at `now`, 0...1; nothing without a
    // reset time or a positive length.
    std::optional<double> timeRemainingFraction(Date now) const;

    bool operator==(const UsageWindow&) const = default;
};

// One provider's fetched limits; the windows are in display order.
struct UsageSnapshot {
    using Date = std::chrono::system_clock::time_point;

    UsageProvider provider = UsageProvider::claude;
    std::optional<std::string> plan;
    std::vector<UsageWindow> windows;
    Date fetchedAt;

    bool operator==(const UsageSnapshot&) const = default;
};

// The failure of one fetch. what() and errorDescription() give the user text,
// which never carries a credential.
class UsageError : public Error {
public:
    enum class Kind { notSignedIn, expired, http, network, unreadable };

    // Why a request got no answer, as far as the user can act on it.
    enum class NetworkFailure { couldNotResolve, couldNotConnect, timedOut, tls, other };

    // The value is a complete sentence already in the user's language.
    static UsageError notSignedIn(std::string sentence);
    static UsageError expired(std::string sentence);
    static UsageError http(int status);
    // Worded in the user's language from the kind of failure alone: the
    // transport's own text (English, with addresses and timings) is for the
    // usage log only.
    static UsageError network(NetworkFailure failure);
    static UsageError unreadable();

    Kind kind() const { return kind_; }
    // The text of notSignedIn and expired, the worded reason of network
    // ("could not connect to the server."); empty otherwise.
    const std::string& value() const { return value_; }
    // The status of http; 0 otherwise.
    int status() const { return status_; }

    std::string errorDescription() const;

    bool operator==(const UsageError& other) const {
        return kind_ == other.kind_ && value_ == other.value_ && status_ == other.status_;
    }

private:
    UsageError(Kind kind, std::string value, int status);
    static std::string describe(Kind kind, const std::string& value, int status);

    Kind kind_;
    std::string value_;
    int status_;
};

// The diagnostic log ~/.quillmet/usage.log, French lines, appended and never read.
// It never receives a token, cookie, user id or file content: callers write
// labels, sources, statuses, durations and key names only.
class UsageLog {
public:
    UsageLog() = delete;

    // Appends "<ISO 8601 UTC time> <line>\n" with escaped(line), in one
    // write to a file opened for appending (created 0600), without blocking
    // and only when it is a regular file (a FIFO in its place gets nothing).
    // Once the file passes maxSize, it keeps only its newest whole lines, at
    // most half of maxSize, replaced atomically. Never fails; a line that
    // cannot be written is lost. The support folder is not created here.
    static void write(std::string_view line);

    static constexpr size_t maxSize = 1u << 20;

    // The text with its control characters spelt out ("\n", "\r", "\t",
    // "\u001B", …) and invalid UTF-8 replaced by U+FFFD, so that nothing a
    // server or a program sends can start a line of the log.
    static std::string escaped(std::string_view text);

    // The top-level keys of a JSON object, sorted and joined by ","; otherwise
    // "non-JSON (<n> octets)".
    static std::string keys(std::string_view body);
};

} // namespace quillmet
