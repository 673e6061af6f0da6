#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Usage.h"

namespace quillmet {

// Reads the sign-in files of Claude Code, Codex and the grok tool, and the
// answers of their usage endpoints. Only the keys listed are read; everything
// else is ignored. Stateless; safe on any thread.
class UsageParser {
public:
    using Date = std::chrono::system_clock::time_point;

    UsageParser() = delete;

    // Claude Code's and the grok tool's sign-in.
    struct Credentials {
        std::string token;
        std::optional<Date> expiresAt;
        std::optional<std::string> plan;
        bool operator==(const Credentials&) const = default;
    };

    // Codex's sign-in.
    struct CodexCredentials {
        std::string token;
        std::optional<std::string> accountID;
        bool operator==(const CodexCredentials&) const = default;
    };

    // The address prefix (scheme and host) of xAI's sign-in service, as the grok
    // tool writes the keys of its issuer entries.
    static constexpr std::string_view grokIssuerBase = "https://auth.x.ai";

    // Throw UsageError: unreadable when the bytes are not a JSON object or give
    // no window; parseGrok also notSignedIn when Grok gives no percentage.
    static UsageSnapshot parseClaude(std::string_view body, const std::optional<std::string>& plan, Date now);
    static UsageSnapshot parseCodex(std::string_view body, Date now);
    static UsageSnapshot parseGrok(std::string_view body, const std::optional<std::string>& plan, Date now);

    // The title of a window from its length in seconds, else from its id.
    static std::string title(std::optional<int64_t> windowSeconds, std::string_view fallbackID);

    // Never throw: anything missing or malformed gives nothing, and so does a
    // token, account id or key holding CR, LF or NUL (it goes into a header).
    static std::optional<Credentials> claudeCredentials(std::string_view bytes);
    static std::optional<CodexCredentials> codexCredentials(std::string_view bytes);
    static std::optional<Credentials> grokCredentials(std::string_view bytes,
                                                      std::string_view issuerBase = grokIssuerBase);

    // Dates are moments from 1970-01-01 to 2199-12-31, so that any two of them,
    // or one and now, can be subtracted without overflowing the clock.

    // An ISO 8601 internet date-time, with or without fractional seconds, with
    // "Z" or a "+hh:mm" offset; nothing for any other text or a moment outside
    // the span above.
    static std::optional<Date> isoDate(std::string_view text);
    // A moment given in seconds since 1970; nothing when not finite. Values
    // beyond the span above are held to its ends (a corrupt expiry in the far
    // past still reads as expired).
    static std::optional<Date> unixSeconds(double seconds);
    // First character upper-cased, the rest unchanged.
    static std::string capitalizedFirst(std::string_view text);
};

} // namespace quillmet
