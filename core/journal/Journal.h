#pragma once

#include "UUID.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// One record of the activity journal: a prompt, a tool action, a permission
// decision, an end of turn or an end of session.
//
// Dates (`JournalEntry::Date`) are seconds since 1970 on the system clock, held
// as a double: any date a file or a peer may carry fits without overflow (a
// nanosecond count ends in 2262), and a clock reading converts implicitly.
// The file keeps whole seconds only, so an entry read back from the file has
// lost the fraction of a second of its date.
struct JournalEntry {
    using Clock = std::chrono::system_clock;
    using Seconds = std::chrono::duration<double>;
    using Date = std::chrono::time_point<Clock, Seconds>;

    // Stored and sent by their case names (see name()).
    enum class Kind { command, edit, write, read, web, mcp, tool, prompt, decision, turnEnd, sessionEnd };
    enum class Decision { allowed, blocked, terminal, cancelled };
    enum class Source { island, panel, notification, timeout, agent };

    static constexpr std::array allKinds{Kind::command,  Kind::edit,    Kind::write,     Kind::read,
                                         Kind::web,      Kind::mcp,     Kind::tool,      Kind::prompt,
                                         Kind::decision, Kind::turnEnd, Kind::sessionEnd};
    static constexpr std::array allDecisions{Decision::allowed, Decision::blocked, Decision::terminal,
                                             Decision::cancelled};
    static constexpr std::array allSources{Source::island, Source::panel, Source::notification,
                                           Source::timeout, Source::agent};

    // Longest summary kept whole, in user-perceived characters; longer ones are
    // cut there and get "…".
    static constexpr size_t maxSummaryLength = 400;

    UUID id;
    Date date{};
    std::string sessionID;
    // "Session" stands for an unknown project.
    std::string project;
    Kind kind = Kind::tool;
    // The agent's tool name, or the writer's own label ("Prompt", "Stop", "SessionEnd", "Quillmet").
    std::string tool;
    std::string summary;
    bool failed = false;
    std::optional<Decision> decision;
    std::optional<Source> source;
    // "claude" or "codex"; absent reads as Claude Code.
    std::optional<std::string> agent;

    // A nil id at the epoch, for containers that need a default value.
    JournalEntry() = default;
    // Stores everything as given, except a summary longer than maxSummaryLength,
    // which is clipped.
    JournalEntry(UUID id, Date date, std::string sessionID, std::string project, Kind kind, std::string tool,
                 std::string summary, bool failed, std::optional<Decision> decision = std::nullopt,
                 std::optional<Source> source = std::nullopt,
                 std::optional<std::string> agent = std::nullopt);

    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;

    // The kind of an agent tool name (exact, case-sensitive names).
    static Kind kindForTool(std::string_view tool);

    // The kinds that changed something (what the changes-only filter keeps).
    bool isChange() const;

    // "Codex" when the agent is exactly "codex", else "Claude Code".
    std::string agentName() const;
    static std::string agentName(const std::optional<std::string>& agent);

    // Case names, as stored.
    static std::string_view name(Kind kind);
    static std::string_view name(Decision decision);
    static std::string_view name(Source source);
    static std::optional<Kind> kindNamed(std::string_view name);
    static std::optional<Decision> decisionNamed(std::string_view name);
    static std::optional<Source> sourceNamed(std::string_view name);

    // The stored date form: UTC, whole seconds, "Z" (2026-03-05T14:07:09Z); a
    // fraction of a second is dropped. Nothing for a date outside years 0 to
    // 9999 and for a date that is not a number.
    static std::optional<std::string> formatDate(Date date);
    // Reads exactly that form; nothing for any other text.
    static std::optional<Date> parseDate(std::string_view text);

    // The record as a JSON object with its field names as keys; decision, source
    // and agent are left out when absent. Nothing when the date cannot be written.
    std::optional<nlohmann::json> toJSON() const;
    // Nothing unless every required key is present with the right type and form
    // (unknown keys are ignored; a null optional key counts as absent). The
    // summary is taken as written, not clipped.
    static std::optional<JournalEntry> fromJSON(const nlohmann::json& object);

    // One journal line: the compact JSON, keys sorted, "/" unescaped, UTF-8 kept
    // as it is, followed by one line feed. Invalid UTF-8 in a text is written
    // as U+FFFD rather than losing the record.
    std::optional<std::string> line() const;
    // One line without its line feed; nothing when it cannot be decoded.
    static std::optional<JournalEntry> fromLine(std::string_view line);
};

// The journal file (JSON lines, one entry a line) and its newest entries in
// memory. The file only grows: entries are appended and never rewritten, until
// clear() empties it. File errors are never reported: the journal goes on with
// what it has. Not thread-safe; one owner.
class JournalFile {
public:
    // Loads the last `maxInMemory` non-empty lines of the file, read backwards
    // from its end so start-up does not grow with the file. A missing or
    // unreadable file loads as empty; a line that cannot be decoded (invalid
    // UTF-8 included) is skipped but still takes its place in the count. The
    // file itself is not touched.
    //
    // Whatever the file holds, loading reads at most maxTailBytes from its
    // end, and a line longer than maxLineBytes is skipped without being kept
    // whole (it takes its place in the count too); lines older than the bytes
    // read are not loaded.
    JournalFile(std::filesystem::path url, size_t maxInMemory);

    // Far above any line the journal writes, and above what 1000 of them take.
    static constexpr size_t maxLineBytes = 1u << 20;
    static constexpr size_t maxTailBytes = 16u << 20;

    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;
    JournalFile(JournalFile&&) = default;
    JournalFile& operator=(JournalFile&&) = default;

    const std::filesystem::path& url() const { return url_; }
    size_t maxInMemory() const { return maxInMemory_; }
    // Oldest first, never more than maxInMemory().
    const std::vector<JournalEntry>& entries() const { return entries_; }

    // Keeps the entry in memory (dropping the oldest beyond maxInMemory()) and
    // adds its line to the end of the file, creating the folder (0700) and the
    // file (0600) when missing. After a last line cut short, a line feed goes
    // first. A failed or partial write leaves the file as it was and the entry
    // in memory only.
    void append(const JournalEntry& entry);

    // Empties memory and the file (replaced atomically through a 0600 temporary
    // file). Errors are ignored.
    void clear();

private:
    void load();
    void writeLine(const std::string& line) const;

    std::filesystem::path url_;
    size_t maxInMemory_;
    std::vector<JournalEntry> entries_;
};

} // namespace quillmet
