#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "CursorAuth.h"
#include "Usage.h"
#include "UsageFetcher.h"

namespace quillmet {

// The Cursor subscription's limits: the usage summary and the Grok Bot
// allowance of the Cursor web service, read with the editor's own sign-in.
class CursorUsage {
public:
    CursorUsage() = delete;

    using Date = std::chrono::system_clock::time_point;

    // Where the fetch goes and whose sign-in it uses. The defaults are the real
    // service and the current user; tests point them at a loopback server.
    struct Settings {
        // Scheme and host only, no trailing "/".
        std::string baseURL = "https://cursor.com";
        CursorAuth::Source source = CursorAuth::Source::currentUser();
    };

    static constexpr std::string_view summaryPath = "/api/usage-summary";
    static constexpr std::string_view grokBotPath = "/api/dashboard/get-sand-usage-status";

    // Reads the sign-in, refuses a token about to expire, asks for the summary
    // and then the Grok Bot status (whose failure is ignored), logs the answers'
    // flags and parses them. Blocks its thread; throws UsageError.
    static UsageSnapshot fetchCursor();
    static UsageSnapshot fetchCursor(const Settings& settings);

    // The prepared request for one path of the service, with the session cookie.
    static UsageRequest request(std::string_view path, std::string_view method, const std::string& cookie,
                                const std::string& baseURL);

    // The snapshot of provider cursor, fetchedAt = now. Throws UsageError:
    // unreadable when the summary is not a JSON object or gives no window,
    // notSignedIn with the unlimited text when an unlimited plan gives none.
    static UsageSnapshot parseCursor(std::string_view summary, const std::optional<std::string>& grokBot,
                                     Date now);

    // The "grok-bot" window, or nothing.
    static std::optional<UsageWindow> parseCursorGrokBot(std::string_view grokBot);

    // One diagnostic line of the answers' flags; never a credential.
    static std::string cursorFlags(std::string_view summary, const std::optional<std::string>& grokBot);

    // Each word (between blanks, tabs and line breaks) with its first character
    // upper case and the others lower case.
    static std::string capitalized(std::string_view text);
};

} // namespace quillmet
