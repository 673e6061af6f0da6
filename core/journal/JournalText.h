#pragma once

#include "Journal.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// The journal's text operations: the filters that keep agent-internal traffic
// out of it, and the wording of its tasks (title, cleaned prompt, summary).
// Pure; French or English by the process language at the time of the call.
// Characters are user-perceived characters.
class JournalText {
public:
    JournalText() = delete;

    // Agent-internal bookkeeping tools, never journalled (case-sensitive).
    static bool isHarnessNoise(std::string_view tool);

    // A prompt written by the agent's host rather than by the user.
    static bool isSystemMessage(std::string_view prompt);

    // A one-line title of at most limit + 1 characters (the ellipsis included),
    // or "Message to the agent" when nothing is left. `limit` should be at least
    // 11; the journal tab passes 60.
    static std::string title(std::string_view forPrompt, int limit);

    // The prompt as shown in full under an opened task.
    static std::string cleanPrompt(std::string_view prompt);

    // The counts of the actions by kind, as one line.
    static std::string summary(const std::vector<JournalEntry>& actions);

    // The first line of `text` that is not blank, trimmed of white space; lines
    // end at any line break (LF, CR, CRLF, VT, FF, NEL, U+2028, U+2029). Empty
    // when every line is blank. An end of turn's result is taken so.
    static std::string firstNonBlankLine(std::string_view text);

    // Helpers of title() and cleanPrompt().

    // The trimmed text between the first "<tag>" and the next "</tag>"; nothing
    // when either is missing or the text between is blank.
    static std::optional<std::string> firstTagContent(std::string_view tag, std::string_view text);
    // The text cut at a word boundary, with "…"; unchanged when it fits. A
    // negative limit counts as 0.
    static std::string clip(std::string_view text, int limit);
    // The text with XML-like tags removed, wrapped blocks with their content.
    static std::string stripTags(std::string_view text);
};

} // namespace quillmet
