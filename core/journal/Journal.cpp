#include "Journal.h"

#include "FileDescriptor.h"

#include "AtomicFile.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmet {
namespace {

using nlohmann::json;

// Searches by calling name() on the listed cases, so reading follows the same strings as writing.
// An enum case missing from its array would still be written, but lines carrying it would be
// dropped on loading.
template <typename Enum, size_t N>
std::optional<Enum> named(const std::array<Enum, N>& cases, std::string_view name) {
    for (Enum value : cases)
        if (JournalEntry::name(value) == name) return value;
    return std::nullopt;
}

// Reads `width` decimal digits at `at`; nothing unless all are digits.
std::optional<int> digits(std::string_view text, size_t at, size_t width) {
    // No bounds check here: the caller must ensure that `at + width` lies within the text, as
    // parseDate() does by checking the length first.
    int value = 0;
    for (size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The pointer refers into `object` and is valid while that object lives unchanged. Null covers
// both an absent key and a value of another type.
const std::string* stringAt(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

// An optional key: absent or null is fine; any other non-string fails.
bool optionalStringAt(const json& object, const char* key, std::optional<std::string>& out) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_string()) return false;
    // `out` is written on this path alone, so an absent or null key leaves it empty for callers
    // that pass a fresh optional.
    out = found->get<std::string>();
    return true;
}

// `value` in decimal, zero-padded to `width` digits; the same whatever the locale.
void appendPadded(std::string& out, unsigned value, size_t width) {
    // Sixteen characters exceed the ten digits of the largest 32-bit value, so the conversion
    // cannot run out of room. With width 2, 7 becomes "07"; a number wider than `width` is kept
    // whole.
    char text[16];
    auto result = std::to_chars(text, text + sizeof text, value);
    size_t length = static_cast<size_t>(result.ptr - text);
    if (length < width) out.append(width - length, '0');
    out.append(text, length);
}

// write() may take fewer bytes than offered, so the loop goes on with the rest. On false, part of
// the data may already be in the file; writeLine() cuts it off again.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// pread() takes its own offset, so reading backwards block by block needs no seeking.
bool readAll(int fd, char* into, size_t count, off_t at) {
    while (count > 0) {
        ssize_t n = ::pread(fd, into, count, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false; // an error, or the file shrank under us
        into += n;
        count -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// Gathers lines from the pieces a backward read finds, newest first, keeping
// at most maxLineBytes of any one line.
class TailReader {
public:
    explicit TailReader(size_t count) : count_(count) {}

    bool full() const { return taken_ >= count_; }

    // `piece` lies just before everything handed so far; `startsLine` when a
    // line feed or the file's start comes before it, which completes its line.
    void add(std::string_view piece, bool startsLine) {
        if (!overLong_ && pendingBytes_ + piece.size() > JournalFile::maxLineBytes) {
            overLong_ = true;
            pieces_.clear();
        }
        pendingBytes_ += piece.size();
        if (!overLong_ && !piece.empty()) pieces_.emplace_back(piece);
        if (startsLine) endLine();
    }

    // Newest first while reading; oldest first once taken.
    std::vector<std::string> take() {
        std::reverse(lines_.begin(), lines_.end());
        return std::move(lines_);
    }

private:
    void endLine() {
        if (pendingBytes_ > 0) {
            ++taken_;
            if (!overLong_) {
                std::string line;
                line.reserve(pendingBytes_);
                for (auto piece = pieces_.rbegin(); piece != pieces_.rend(); ++piece)
                    line += *piece;
                lines_.push_back(std::move(line));
            }
        }
        pieces_.clear();
        pendingBytes_ = 0;
        overLong_ = false;
    }

    size_t count_;
    size_t taken_ = 0;
    std::vector<std::string> lines_;  // newest first
    std::vector<std::string> pieces_; // of the line being read, newest first
    uintmax_t pendingBytes_ = 0;
    bool overLong_ = false;
};

// The last `count` non-empty lines of a file, without their line feeds, oldest
// first. The file is read backwards from its end in blocks of one size, so
// the cost follows `count` and the length of those lines, not the file's
// size, and never exceeds the bounds whatever the file holds: a line longer
// than maxLineBytes takes its place in the count but is not kept, and reading
// stops after maxTailBytes (a line whose start lies beyond is not kept).
// Nothing when the file cannot be opened or read, or is not a regular file.
std::optional<std::vector<std::string>> readTail(const std::filesystem::path& path, size_t count) {
    // Non-blocking, so a FIFO put in the file's place cannot hang start-up.
    struct stat info {};
    int error = 0;
    const FileDescriptor file = AtomicFile::openRegular(path, info, error);
    if (file.get() < 0) return std::nullopt;

    constexpr size_t blockSize = 64 * 1024;
    std::string block(blockSize, '\0');
    TailReader reader(count);
    off_t end = info.st_size; // the file is read from here backwards
    uintmax_t budget = JournalFile::maxTailBytes;
    while (!reader.full() && end > 0 && budget > 0) {
        const size_t size = static_cast<size_t>(std::min<uintmax_t>({blockSize, uintmax_t(end), budget}));
        const off_t from = end - static_cast<off_t>(size);
        if (!readAll(file.get(), block.data(), size, from)) return std::nullopt;
        budget -= size;
        std::string_view bytes(block.data(), size);
        // Line feeds from the block's end: each one starts the line after it.
        size_t lineEnd = size;
        while (lineEnd > 0 && !reader.full()) {
            const void* feed = ::memrchr(bytes.data(), '\n', lineEnd);
            if (feed == nullptr) break;
            const size_t at = static_cast<size_t>(static_cast<const char*>(feed) - bytes.data());
            reader.add(bytes.substr(at + 1, lineEnd - at - 1), true);
            lineEnd = at;
        }
        end = from;
        // What is left before the first line feed belongs to a line that
        // begins in an earlier block, or at the start of the file.
        if (!reader.full()) reader.add(bytes.substr(0, lineEnd), end == 0);
    }
    return reader.take();
}

// Creates the missing folders down to `folder`, each 0700 like the support
// folder itself (whatever the umask). Errors are left to the open that follows.
void createFolders(const std::filesystem::path& folder) {
    // Ends the recursion at the root, which is its own parent, or at the empty parent of a
    // relative path.
    if (folder.empty() || folder == folder.parent_path()) return;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return;
    createFolders(folder.parent_path());
    // The chmod depends on mkdir() having succeeded, so a folder that already existed keeps its
    // mode.
    if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
}

} // namespace

// The summary is clipped here and nowhere else in this class. It is a public field, so a later
// assignment, as in fromJSON(), can hold a longer text.
JournalEntry::JournalEntry(UUID id, Date date, std::string sessionID, std::string project, Kind kind,
                           std::string tool, std::string summary, bool failed,
                           std::optional<Decision> decision, std::optional<Source> source,
                           std::optional<std::string> agent)
    : id(id), date(date), sessionID(std::move(sessionID)), project(std::move(project)), kind(kind),
      tool(std::move(tool)), summary(Text::clipped(summary, maxSummaryLength, "…")), failed(failed),
      decision(decision), source(source), agent(std::move(agent)) {}

JournalEntry::Kind JournalEntry::kindForTool(std::string_view tool) {
    if (tool == "Bash") return Kind::command;
    if (tool == "Edit" || tool == "MultiEdit" || tool == "NotebookEdit" || tool == "apply_patch")
        return Kind::edit;
    if (tool == "Write") return Kind::write;
    if (tool == "Read" || tool == "Glob" || tool == "Grep" || tool == "LS") return Kind::read;
    if (tool == "WebFetch" || tool == "WebSearch") return Kind::web;
    // The prefix decides whatever follows it: "mcp__files__Read" is mcp, not read. A name matching
    // nothing, such as lower-case "bash", ends as the general tool kind.
    if (Text::startsWith(tool, "mcp__")) return Kind::mcp;
    return Kind::tool;
}

bool JournalEntry::isChange() const {
    switch (kind) {
    case Kind::command:
    case Kind::edit:
    case Kind::write:
    case Kind::mcp:
    case Kind::decision:
        return true;
    // Kind::tool lands here too, so an action by a tool that kindForTool() does not know is not
    // counted as a change. A newly added kind also reads as no change until it is listed above.
    default:
        return false;
    }
}

std::string JournalEntry::agentName() const {
    return agentName(agent);
}

std::string JournalEntry::agentName(const std::optional<std::string>& agent) {
    return agent && *agent == "codex" ? "Codex" : "Claude Code";
}

// Changing one of these strings would make lines already stored under the old one undecodable.
// There is no default label, so compilers can warn about an unhandled case; the final return
// covers values outside the enumeration.
std::string_view JournalEntry::name(Kind kind) {
    switch (kind) {
    case Kind::command:
        return "command";
    case Kind::edit:
        return "edit";
    case Kind::write:
        return "write";
    case Kind::read:
        return "read";
    case Kind::web:
        return "web";
    case Kind::mcp:
        return "mcp";
    case Kind::tool:
        return "tool";
    case Kind::prompt:
        return "prompt";
    case Kind::decision:
        return "decision";
    case Kind::turnEnd:
        return "turnEnd";
    case Kind::sessionEnd:
        return "sessionEnd";
    }
    return "tool";
}

std::string_view JournalEntry::name(Decision decision) {
    switch (decision) {
    case Decision::allowed:
        return "allowed";
    case Decision::blocked:
        return "blocked";
    case Decision::terminal:
        return "terminal";
    case Decision::cancelled:
        return "cancelled";
    }
    return "cancelled";
}

std::string_view JournalEntry::name(Source source) {
    switch (source) {
    case Source::island:
        return "island";
    case Source::panel:
        return "panel";
    case Source::notification:
        return "notification";
    case Source::timeout:
        return "timeout";
    case Source::agent:
        return "agent";
    }
    return "agent";
}

std::optional<JournalEntry::Kind> JournalEntry::kindNamed(std::string_view name) {
    return named(allKinds, name);
}
std::optional<JournalEntry::Decision> JournalEntry::decisionNamed(std::string_view name) {
    return named(allDecisions, name);
}
std::optional<JournalEntry::Source> JournalEntry::sourceNamed(std::string_view name) {
    return named(allSources, name);
}

std::optional<std::string> JournalEntry::formatDate(Date date) {
    using namespace std::chrono;
    // The limits are 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z in seconds since 1970, the span
    // that a four-digit year can express.
    static constexpr double first = duration<double>(sys_days{year{0} / 1 / 1}.time_since_epoch()).count();
    static constexpr double last =
        duration<double>(sys_days{year{10000} / 1 / 1}.time_since_epoch()).count() - 1;
    // Rounds down rather than towards zero, so dates before 1970 come out right: -0.5 becomes -1,
    // which is 1969-12-31T23:59:59Z.
    double whole = std::floor(date.time_since_epoch().count());
    // NaN fails both comparisons, so the negated form rejects it as well. The test must precede
    // the cast below, because converting a double that does not fit in int64_t is undefined.
    if (!(whole >= first && whole <= last)) return std::nullopt; // out of range, or not a number
    sys_seconds seconds{std::chrono::seconds{static_cast<int64_t>(whole)}};
    // Also rounds down, which keeps the time of day from going negative: second -1 falls on day -1
    // with 86399 seconds left, 23:59:59.
    auto days = floor<std::chrono::days>(seconds);
    year_month_day ymd{days};
    hh_mm_ss time{seconds - days};
    std::string text;
    text.reserve(20);
    appendPadded(text, static_cast<unsigned>(static_cast<int>(ymd.year())), 4);
    text += '-';
    appendPadded(text, static_cast<unsigned>(ymd.month()), 2);
    text += '-';
    appendPadded(text, static_cast<unsigned>(ymd.day()), 2);
    text += 'T';
    appendPadded(text, static_cast<unsigned>(time.hours().count()), 2);
    text += ':';
    appendPadded(text, static_cast<unsigned>(time.minutes().count()), 2);
    text += ':';
    appendPadded(text, static_cast<unsigned>(time.seconds().count()), 2);
    text += 'Z';
    return text;
}

std::optional<JournalEntry::Date> JournalEntry::parseDate(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // The length check above makes these fixed positions valid. Since digits() accepts no sign or
    // blank, "+026" is not a year.
    auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // ok() checks the day against its month and year, so 2026-02-29 is refused. Hour 24 and a leap
    // second written as 60 are refused too.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    // Whole seconds of years 0 to 9999 are exact in a double.
    auto total = duration_cast<std::chrono::seconds>(sys_days{ymd}.time_since_epoch()) + hours{*h} +
                 minutes{*mi} + std::chrono::seconds{*s};
    return Date(Seconds(static_cast<double>(total.count())));
}

std::optional<nlohmann::json> JournalEntry::toJSON() const {
    auto dateText = formatDate(date);
    // The date is the one field that can make the conversion return nothing; bad UTF-8 in the
    // texts is dealt with later, in line().
    if (!dateText) return std::nullopt;
    json object = {
        {"id", id.uuidString()},
        {"date", *dateText},
        {"sessionID", sessionID},
        {"project", project},
        {"kind", std::string(name(kind))},
        {"tool", tool},
        {"summary", summary},
        {"failed", failed},
    };
    // Leaving the key out, rather than writing null, keeps lines short; fromJSON() reads both as
    // absent.
    if (decision) object["decision"] = std::string(name(*decision));
    if (source) object["source"] = std::string(name(*source));
    if (agent) object["agent"] = *agent;
    return object;
}

std::optional<JournalEntry> JournalEntry::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    const std::string* idText = stringAt(object, "id");
    const std::string* dateText = stringAt(object, "date");
    const std::string* sessionID = stringAt(object, "sessionID");
    const std::string* project = stringAt(object, "project");
    const std::string* kindText = stringAt(object, "kind");
    const std::string* tool = stringAt(object, "tool");
    const std::string* summary = stringAt(object, "summary");
    auto failed = object.find("failed");
    // All the pointers are checked together before the first is dereferenced below. `failed` must
    // be a real boolean: 0 or "false" rejects the record.
    if (!idText || !dateText || !sessionID || !project || !kindText || !tool || !summary ||
        failed == object.end() || !failed->is_boolean())
        return std::nullopt;

    auto id = UUID::parse(*idText);
    auto date = parseDate(*dateText);
    auto kind = kindNamed(*kindText);
    if (!id || !date || !kind) return std::nullopt;

    std::optional<std::string> decisionText, sourceText, agent;
    if (!optionalStringAt(object, "decision", decisionText) ||
        !optionalStringAt(object, "source", sourceText) || !optionalStringAt(object, "agent", agent))
        return std::nullopt;
    std::optional<Decision> decision;
    // Assigns and tests at once. A name that is present but unknown rejects the whole entry
    // instead of passing as one without a decision; the source below is treated alike.
    if (decisionText && !(decision = decisionNamed(*decisionText))) return std::nullopt;
    std::optional<Source> source;
    if (sourceText && !(source = sourceNamed(*sourceText))) return std::nullopt;

    // The summary is passed empty so that the constructor has nothing to clip, then set directly.
    JournalEntry entry(*id, *date, *sessionID, *project, *kind, *tool, "", failed->get<bool>(), decision,
                       source, std::move(agent));
    entry.summary = *summary; // as written: reading does not clip
    return entry;
}

std::optional<std::string> JournalEntry::line() const {
    auto object = toJSON();
    if (!object) return std::nullopt;
    try {
        // An indent of -1 gives compact output, and JSON escapes line feeds inside strings. A
        // summary with several lines therefore still takes one line of the file, which readTail()
        // depends on when it splits at line feeds.
        std::string text = object->dump(-1, ' ', false, json::error_handler_t::replace);
        text += '\n';
        return text;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<JournalEntry> JournalEntry::fromLine(std::string_view line) {
    // The false turns parse exceptions off, so malformed text comes back as a discarded value to
    // test for.
    json object = json::parse(line, nullptr, false);
    if (object.is_discarded()) return std::nullopt;
    return fromJSON(object);
}

JournalFile::JournalFile(std::filesystem::path url, size_t maxInMemory)
    : url_(std::move(url)), maxInMemory_(maxInMemory) {
    load();
}

void JournalFile::load() {
    entries_.clear();
    if (maxInMemory_ == 0) return;
    auto tail = readTail(url_, maxInMemory_);
    if (!tail) return;
    entries_.reserve(tail->size());
    for (const std::string& line : *tail) {
        // One damaged byte costs its own line only.
        if (!Text::isValidUTF8(line)) continue;
        if (auto entry = JournalEntry::fromLine(line)) entries_.push_back(std::move(*entry));
    }
}

void JournalFile::append(const JournalEntry& entry) {
    entries_.push_back(entry);
    // Trims after adding, so the newest entry is the one that stays: with a limit of 3, a fourth
    // entry removes the one at the front.
    if (entries_.size() > maxInMemory_)
        entries_.erase(entries_.begin(),
                       entries_.begin() + static_cast<ptrdiff_t>(entries_.size() - maxInMemory_));
    // An entry whose date formatDate() cannot express yields no line, so it exists in memory and
    // is gone after a restart.
    if (auto line = entry.line()) writeLine(*line);
}

void JournalFile::writeLine(const std::string& line) const {
    // Read access is needed to look at the last byte further down, and O_APPEND sends writes to
    // the end of the file. Without O_CREAT, a missing file shows up as ENOENT and takes the
    // separate path that sets folders and modes; other errors give up on the line.
    int fd = ::open(url_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // ENOENT can mean a missing folder as well as a missing file. O_EXCL then tells a file
        // created here, whose mode is set, from one that appeared in the meantime, which is opened
        // as it stands.
        createFolders(url_.parent_path());
        // Created 0600 (the umask can only narrow it), so it is never readable by others.
        fd = ::open(url_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::fchmod(fd, 0600); // exactly 0600, whatever the umask
        else if (errno == EEXIST)
            fd = ::open(url_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) return;
    FileDescriptor file(fd);

    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    // Taken before writing, this size serves twice: it locates the last byte, and it is the length
    // to return to if the write fails.
    off_t size = info.st_size;
    // A last line cut short (a crash or a full disk mid-write) must not swallow
    // this one: start on a line of our own.
    std::string bytes;
    // An empty file needs no separator. If the old text ends in a fragment such as {"id":"4, the
    // added line feed confines the damage to that fragment, which load() later skips.
    if (size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, size - 1) == 1 && last != '\n') bytes += '\n';
    }
    // Separator and entry form one buffer, so cutting back to the old size removes both.
    bytes += line;
    if (!writeAll(fd, bytes)) {
        // Leave no half line behind; a failure here changes nothing more.
        [[maybe_unused]] int truncated = ::ftruncate(fd, size);
    }
}

void JournalFile::clear() {
    // Memory is emptied before the file is touched, so a failing write cannot leave old entries in
    // entries_.
    entries_.clear();
    try {
        AtomicFile::write(url_, "", 0600);
    } catch (const std::exception&) {
        // The journal goes on; memory is empty regardless.
    }
    // Runs whether or not the write succeeded, so a file left in place is also narrowed to 0600.
    // The error_code overload reports through its argument, which keeps a missing file from
    // throwing here.
    std::error_code ignored;
    std::filesystem::permissions(url_,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ignored);
}

} // namespace quillmet
