#include "JournalView.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "AtomicFile.h"
#include "HookEvent.h"
#include "JournalText.h"
#include "JournalTimeline.h"
#include "L10n.h"
#include "RelativeTime.h"
#include "Text.h"

namespace quillmet {
namespace {

using Kind = JournalEntry::Kind;
using Decision = JournalEntry::Decision;
using Source = JournalEntry::Source;

constexpr const char* separator = " · ";

// ICU counts in milliseconds, so 1.5 s becomes 1500. An infinite or NaN date falls back to 0, the
// epoch, so that ICU is given a finite number.
UDate toUDate(JournalEntry::Date date) {
    const double seconds = date.time_since_epoch().count();
    return std::isfinite(seconds) ? seconds * 1000.0 : 0.0;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The journal's two formatters of one locale, made on first use and kept; the
// language is fixed for the process, so in practice one set is ever made.
struct Formatters {
    icu::Locale locale;
    std::unique_ptr<icu::SimpleDateFormat> clock;
    std::unique_ptr<icu::SimpleDateFormat> day;
};

// Guards the cache and the formatters in it. It is not recursive: clock() and day() each take it,
// so relativeDay(), which calls both, must not hold it.
std::mutex formattersMutex;

Formatters& formatters() {
    // A map keeps its elements in place when others are added, so the references returned stay
    // good.
    static std::map<std::string, Formatters> cache;
    const std::string name = L10n::locale();
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;

    Formatters made{icu::Locale(name.c_str()), nullptr, nullptr};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(made.locale, status));
    // Without a generator the formatters are still asked for, from a null one, and the result is
    // cached either way, so a failure is not retried.
    if (U_FAILURE(status)) generator.reset();
    made.clock = dateFormatFromSkeleton(generator.get(), "jmm", made.locale);
    made.day = dateFormatFromSkeleton(generator.get(), "EEEEdMMMM", made.locale);
    return cache.emplace(name, std::move(made)).first->second;
}

// Changes the zone of a shared formatter, so the caller must hold formattersMutex until this
// returns. A null formatter gives an empty text.
std::string format(icu::SimpleDateFormat* formatter, JournalEntry::Date date) {
    if (!formatter) return {};
    // The zone is read at every call: times follow the system's current zone.
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    formatter->setTimeZone(*zone);
    icu::UnicodeString text;
    formatter->format(toUDate(date), text);
    return utf8(text);
}

// The numbers serve only for comparison; ICU counts months from 0, so they are not fit for
// display.
struct CalendarDay {
    int year, month, day;
    bool operator==(const CalendarDay&) const = default;
};

// The calendar day of `date` moved by `offset` days, in the current zone.
std::optional<CalendarDay> calendarDay(JournalEntry::Date date, int offset) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    // A calendar is made for each call and shared with nobody, so no lock is needed here.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(*zone, icu::Locale(L10n::locale().c_str()), status));
    if (U_FAILURE(status)) return std::nullopt;
    calendar->setTime(toUDate(date), status);
    // Adding in calendar days crosses month ends and clock changes properly: 1 March moved by -1
    // is the last day of February, even where a day lasts 23 or 25 hours.
    if (offset) calendar->add(UCAL_DATE, offset, status);
    CalendarDay day{calendar->get(UCAL_YEAR, status), calendar->get(UCAL_MONTH, status),
                    calendar->get(UCAL_DATE, status)};
    // ICU calls do nothing once status holds a failure, so one test after the last call covers
    // them all.
    if (U_FAILURE(status)) return std::nullopt;
    return day;
}

std::string number(size_t n) {
    return std::to_string(n);
}

// "1,000,000" in English, "1 000 000" (narrow no-break spaces) in French.
std::string groupedNumber(size_t n) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale(L10n::locale().c_str()), status));
    if (U_FAILURE(status) || !format) return number(n);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(n), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string decisionWord(const JournalEntry& entry) {
    if (!entry.decision) return tr("Décision", "Decision");
    switch (*entry.decision) {
    case Decision::allowed:
        return tr("Autorisé", "Allowed");
    case Decision::blocked:
        return tr("Bloqué", "Blocked");
    case Decision::terminal:
        // The same decision reads differently when nobody answered in time, as sourceWords() adds
        // nothing for a timeout.
        return entry.source == Source::timeout
                   ? tr("Rendu au terminal (délai)", "Sent back to the terminal (timeout)")
                   : tr("Laissé au terminal", "Left to the terminal");
    case Decision::cancelled:
        return tr("Annulé par l'agent", "Cancelled by the agent");
    }
    return tr("Décision", "Decision");
}

// The words begin with a space because detail() appends them straight after the decision; an
// absent source therefore leaves no stray gap.
std::string sourceWords(const std::optional<Source>& source) {
    if (!source) return {};
    switch (*source) {
    case Source::island:
        return tr(" depuis l'île", " from the island");
    case Source::panel:
        return tr(" depuis le panneau", " from the panel");
    case Source::notification:
        return tr(" depuis une notification", " from a notification");
    case Source::timeout:
    case Source::agent:
        return {};
    }
    return {};
}

// Folds case over Unicode rather than ASCII, so É and é compare equal in French text.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    const auto left = icu::UnicodeString::fromUTF8(a);
    const auto right = icu::UnicodeString::fromUTF8(b);
    return left.caseCompare(right, U_FOLD_CASE_DEFAULT) == 0;
}

} // namespace

// MARK: - JournalTime

std::string JournalTime::clock(Date date) {
    std::lock_guard lock(formattersMutex);
    return format(formatters().clock.get(), date);
}

std::string JournalTime::day(Date date) {
    std::lock_guard lock(formattersMutex);
    return format(formatters().day.get(), date);
}

std::string JournalTime::relativeDay(Date date, Date now) {
    const std::string time = clock(date);
    const auto day = calendarDay(date, 0);
    // Days are compared, not elapsed hours: an entry of 23:59 read at 00:01 is already
    // yesterday's. Testing `day` first matters, since two failed lookups would compare equal and
    // pass for today.
    if (day && day == calendarDay(now, 0)) return tr("Aujourd'hui · ", "Today · ") + time;
    if (day && day == calendarDay(now, -1)) return tr("Hier · ", "Yesterday · ") + time;
    // Older entries, and those dated after today, carry the day without the time.
    return capitalized(JournalTime::day(date));
}

std::string JournalTime::capitalized(std::string_view text) {
    auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // With no break iterator given, ICU finds the words itself: "lundi 3 mars" becomes "Lundi 3
    // Mars".
    unicode.toTitle(nullptr, icu::Locale(L10n::locale().c_str()));
    return utf8(unicode);
}

// MARK: - Bullets and action rows

TaskBullet::State TaskBullet::state(const JournalTask& task) {
    // Being done is tested first, so the interrupted mark has no effect on a task that is still
    // running.
    if (!task.isDone()) return State::running;
    return task.interrupted ? State::interrupted : State::done;
}

double TaskBullet::spinnerAngle(double seconds) {
    // The angle of phase 0, so an unusable time shows the arc at the top instead of passing NaN on
    // to QML.
    if (!std::isfinite(seconds)) return -90;
    double phase = std::fmod(seconds, spinnerPeriod);
    // fmod keeps the sign of its first argument, so times before 1970 need a shift: -0.3 gives a
    // phase of 0.9 and an angle of 180 degrees. At 0.3 the phase is a quarter turn and the angle
    // 0.
    if (phase < 0) phase += spinnerPeriod;
    return phase / spinnerPeriod * 360.0 - 90.0;
}

std::vector<CheckShape::Point> CheckShape::path(double width, double height) {
    // In a 100 by 100 box the corners are (5, 55), (38, 88) and (95, 15): a short stroke down,
    // then a long one up.
    return {{0.05 * width, 0.55 * height}, {0.38 * width, 0.88 * height}, {0.95 * width, 0.15 * height}};
}

std::vector<CheckShape::Point> CheckShape::trimmed(double width, double height, double fraction) {
    // Written as a negation so that NaN, for which every comparison is false, also gives an empty
    // outline.
    if (!(fraction > 0)) return {};
    const std::vector<Point> corners = path(width, height);
    if (fraction >= 1) return corners;
    auto length = [](Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); };
    const double first = length(corners[0], corners[1]);
    const double total = first + length(corners[1], corners[2]);
    // The length still to draw, used up segment by segment. In a 100 by 100 box the strokes
    // measure about 46.7 and 92.6; half of the total is 69.6, which takes the whole first stroke
    // and leaves 23.0 of the second.
    double left = fraction * total;
    std::vector<Point> out{corners[0]};
    for (size_t i = 1; i < corners.size(); ++i) {
        const double segment = length(corners[i - 1], corners[i]);
        if (left >= segment) {
            out.push_back(corners[i]);
            left -= segment;
            continue;
        }
        // The share of this segment to draw. In the example above it is 23.0 / 92.6, about 0.25,
        // which ends the outline near (52.1, 69.9).
        const double t = segment > 0 ? left / segment : 0;
        out.push_back({corners[i - 1].x + t * (corners[i].x - corners[i - 1].x),
                       corners[i - 1].y + t * (corners[i].y - corners[i - 1].y)});
        break;
    }
    return out;
}

ActionBullet::Look ActionBullet::look(const JournalEntry& entry) {
    // Failure outranks the decision: an action that was allowed and then failed is red. symbol()
    // tests in the same order, so the cross goes with the red disc.
    if (entry.failed) return Look::red;
    if (!entry.decision) return Look::check;
    switch (*entry.decision) {
    case Decision::allowed:
        return Look::green;
    case Decision::blocked:
        return Look::red;
    case Decision::terminal:
    case Decision::cancelled:
        return Look::gray;
    }
    return Look::gray;
}

std::string ActionBullet::symbol(const JournalEntry& entry) {
    if (entry.failed || entry.decision == Decision::blocked) return "xmark";
    if (entry.decision == Decision::allowed) return "checkmark";
    return "minus";
}

std::string ActionRow::verb(JournalEntry::Kind kind) {
    switch (kind) {
    case Kind::command:
        return tr("Commande", "Command");
    case Kind::edit:
        return tr("Modifié", "Edited");
    case Kind::write:
        return tr("Créé", "Created");
    case Kind::read:
        return tr("Lu", "Read");
    case Kind::web:
        return "Web";
    case Kind::mcp:
        return tr("Outil MCP", "MCP tool");
    // These kinds share the general word. detail() words a decision before it would ask for a
    // verb, so that case is not reached from there.
    case Kind::tool:
    case Kind::prompt:
    case Kind::decision:
    case Kind::turnEnd:
    case Kind::sessionEnd:
        return tr("Outil", "Tool");
    }
    return tr("Outil", "Tool");
}

std::string ActionRow::detail(const JournalEntry& entry) {
    const std::string time = JournalTime::clock(entry.date);
    if (entry.kind == Kind::decision)
        return decisionWord(entry) + sourceWords(entry.source) + separator + time;
    std::string line = verb(entry.kind) + separator + ToolSummary::label(entry.tool);
    // The failure mark sits between the tool and the time; a decision line has returned above and
    // never carries it.
    if (entry.failed) line += tr(" · échec", " · failed");
    return line + separator + time;
}

bool ActionRow::isMonospaced(const JournalEntry& entry) {
    return entry.kind == Kind::command || entry.kind == Kind::decision;
}

int ActionRow::bulletDelayMs(int order) {
    // Order 0 waits 350 ms and order 3 waits 530 ms; a negative order counts as 0, so no bullet
    // starts before the first.
    return 350 + 60 * std::max(0, order);
}

std::unordered_set<UUID>& CheckMemory::played() {
    // Lives until the process ends and is handed out by reference without a lock, so it relies on
    // the main-thread rule. Each start of the program begins with an empty set.
    static std::unordered_set<UUID> ids;
    return ids;
}

// MARK: - Task rows

std::vector<JournalEntry> TaskRow::actions(const JournalTask& task, bool changesOnly) {
    if (!changesOnly) return task.actions;
    std::vector<JournalEntry> changes;
    std::copy_if(task.actions.begin(), task.actions.end(), std::back_inserter(changes),
                 [](const JournalEntry& entry) { return entry.isChange(); });
    return changes;
}

TaskRow::ShownActions TaskRow::shownActions(const JournalTask& task, bool changesOnly) {
    ShownActions shown;
    // Filtering comes before the limit, so with changesOnly both the rows and the older count
    // speak of changes alone.
    shown.rows = actions(task, changesOnly);
    if (shown.rows.size() > shownActionLimit) {
        // With 11 actions, older is 3 and the first three are erased, leaving the last 8 in their
        // order.
        shown.older = shown.rows.size() - shownActionLimit;
        shown.rows.erase(shown.rows.begin(), shown.rows.begin() + static_cast<std::ptrdiff_t>(shown.older));
    }
    return shown;
}

std::string TaskRow::olderActions(size_t count) {
    return tr(number(count) + " action(s) plus anciennes", number(count) + " older action(s)");
}

std::string TaskRow::title(const JournalTask& task) {
    if (!task.prompt) return tr("Travail de l'agent sans message", "Agent work without a message");
    return JournalText::title(*task.prompt, titleLimit);
}

std::string TaskRow::meta(const JournalTask& task) {
    std::string line = JournalText::summary(task.actions) + separator;
    // Tested before the end date, so an interrupted task shows no duration even if it has one.
    if (task.interrupted) {
        line += tr("interrompue", "interrupted");
    } else if (!task.endedAt) {
        line += tr("en cours", "in progress");
    } else {
        const double seconds = std::chrono::duration<double>(*task.endedAt - task.startedAt).count();
        // At least one second is shown, which also covers an end date that falls before the start.
        line += RelativeTime::duration(std::max(1.0, seconds));
    }
    // Counts over all the task's actions, whatever filter or limit the detail applies, so the
    // header can report a failure whose row is not shown.
    const auto failures = static_cast<size_t>(std::count_if(
        task.actions.begin(), task.actions.end(), [](const JournalEntry& entry) { return entry.failed; }));
    if (failures == 1) line += separator + tr(std::string("1 échec"), std::string("1 failure"));
    if (failures > 1) line += separator + tr(number(failures) + " échecs", number(failures) + " failures");
    return line + separator + JournalTime::clock(task.startedAt);
}

std::optional<std::string> TaskRow::message(const JournalTask& task) {
    if (!task.prompt) return std::nullopt;
    std::string cleaned = JournalText::cleanPrompt(*task.prompt);
    // A message that matches the title except for case would only repeat it, and one that cleans
    // down to nothing has nothing to show.
    if (cleaned.empty() || equalIgnoringCase(cleaned, title(task))) return std::nullopt;
    return cleaned;
}

std::optional<std::string> TaskRow::result(const JournalTask& task) {
    if (!task.isDone() || !task.outcome) return std::nullopt;
    return task.outcome;
}

bool TaskRow::firstChecked(const JournalTask& task, JournalEntry::Date now) {
    // Also protects the dereference of endedAt below, which relies on a done task having an end
    // date.
    if (!task.isDone()) return false;
    // An end date in the future counts as recent too.
    const bool recent = std::chrono::duration<double>(now - *task.endedAt).count() < recentSeconds;
    // Starting unchecked is what lets playIfNeeded() play the check. A task that ended 119 s ago
    // and has not played starts unchecked; at 120 s, or once played, it starts checked.
    if (!task.interrupted && recent && !CheckMemory::played().contains(task.id)) return false;
    return true;
}

TaskRow::Play TaskRow::playIfNeeded(const JournalTask& task, bool checked, bool reduceMotion) {
    // An interrupted task never plays, and firstChecked() starts it as checked whatever its age.
    if (!task.isDone() || task.interrupted) return Play::nothing;
    if (checked) return Play::nothing;
    // Recorded before the animation runs, so a row rebuilt during the delay starts checked and
    // does not play again. Reduced motion records it too.
    CheckMemory::played().insert(task.id);
    return reduceMotion ? Play::checkNow : Play::checkAfterDelay;
}

std::string TaskRow::messageLabel() {
    return tr("Ton message", "Your message");
}
std::string TaskRow::actionsLabel() {
    return tr("Ce que l'agent a fait", "What the agent did");
}
std::string TaskRow::resultLabel() {
    return tr("Résultat", "Result");
}

// MARK: - Session blocks

size_t SessionBlock::hiddenCount(const JournalSessionGroup& group, bool showAll) {
    // With 5 tasks, 2 are hidden. The size test also keeps the unsigned subtraction below from
    // wrapping round when there are fewer than 3.
    if (showAll || group.tasks.size() <= recentTasks) return 0;
    return group.tasks.size() - recentTasks;
}

std::string SessionBlock::showEarlier(size_t hidden) {
    return tr("Afficher " + number(hidden) + " tâche(s) précédente(s)",
              "Show " + number(hidden) + " earlier task(s)");
}

bool SessionBlock::firstExpanded(const JournalTask& task, size_t index, size_t visibleCount,
                                 bool groupFinished) {
    if (!task.isDone()) return true;
    // Among done tasks only the last visible one opens, and only while its session goes on. Adding
    // to index, rather than taking 1 from visibleCount, stays correct when the count is 0.
    return index + 1 == visibleCount && !groupFinished;
}

std::string SessionStatus::text(const JournalSessionGroup& group) {
    if (group.isFinished()) return tr("Terminée", "Ended");
    const std::string count = number(group.doneCount()) + "/" + number(group.tasks.size());
    return tr(count + " faites", count + " done");
}

// MARK: - The tab

std::vector<JournalSessionGroup> JournalView::sessions(const std::vector<JournalEntry>& journal,
                                                       const std::optional<std::string>& project) {
    // No project means no filter, whereas an empty name is a filter of its own and keeps the
    // entries whose project is empty.
    if (!project) return JournalTimeline::build(journal);
    std::vector<JournalEntry> kept;
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(kept),
                 [&](const JournalEntry& entry) { return entry.project == *project; });
    return JournalTimeline::build(kept);
}

std::vector<std::string> JournalView::projects(const std::vector<JournalEntry>& journal) {
    // The set removes duplicates and sorts by byte value, so capitals come before small letters
    // and accented letters after both.
    std::set<std::string> names;
    for (const JournalEntry& entry : journal)
        names.insert(entry.project);
    return {names.begin(), names.end()};
}

std::string JournalView::projectLabel(const std::optional<std::string>& project) {
    return project ? *project : tr("Tous les projets", "All projects");
}

std::string JournalView::emptyTitle(bool journalEmpty) {
    return journalEmpty ? tr("Rien pour l'instant", "Nothing yet")
                        : tr("Aucune entrée pour ce projet", "No entries for this project");
}

std::string JournalView::emptyMessage() {
    return tr("Chaque message envoyé à un agent devient une tâche, cochée quand il a fini.",
              "Each message you send to an agent becomes a task, checked off when the agent is done.");
}

namespace {

// The shown entries among the lines that begin in [begin, end) of the file:
// the line running into `begin` belongs to the range before, the one running
// past `end` to this one.
size_t shownEntriesInRange(int fd, off_t begin, off_t end) {
    size_t shown = 0;
    std::string line;
    bool tooLong = false;
    auto finish = [&] {
        if (!tooLong && !line.empty() && Text::isValidUTF8(line))
            if (auto entry = JournalEntry::fromLine(line); entry && JournalTimeline::isShown(*entry)) ++shown;
        line.clear();
        tooLong = false;
    };
    // From the byte before `begin`: a line feed there means a line starts at `begin`.
    off_t at = begin > 0 ? begin - 1 : 0;
    bool skipping = begin > 0;
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view chunk(buffer.data(), static_cast<size_t>(n));
        off_t offset = at;
        at += n;
        while (!chunk.empty()) {
            const size_t lineFeed = chunk.find('\n');
            if (!skipping) {
                const std::string_view piece = chunk.substr(0, lineFeed);
                if (!tooLong && line.size() + piece.size() <= JournalView::longestLine) {
                    line.append(piece);
                } else {
                    tooLong = true;
                    line.clear();
                }
            }
            if (lineFeed == std::string_view::npos) break;
            if (!skipping) finish();
            skipping = false;
            offset += static_cast<off_t>(lineFeed + 1);
            chunk.remove_prefix(lineFeed + 1);
            if (offset >= end) return shown; // the next line is the next range's
        }
    }
    if (!skipping) finish();
    return shown;
}

} // namespace

size_t JournalView::shownEntriesInFile(const std::filesystem::path& file, unsigned parts) {
    struct stat info {};
    int error = 0;
    const FileDescriptor fd = AtomicFile::openRegular(file, info, error);
    if (fd.get() < 0 || info.st_size <= 0) return 0;
    // Decoding is what costs (a million lines take seconds on one core): a
    // large journal is shared out between a few threads.
    const off_t size = info.st_size;
    const off_t perThread = 8 << 20;
    const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    if (parts == 0) parts = static_cast<unsigned>(std::clamp<off_t>(size / perThread, 1, cores));
    parts = static_cast<unsigned>(std::clamp<off_t>(parts, 1, size));
    std::vector<std::future<size_t>> counts;
    size_t shown = 0;
    for (unsigned k = 1; k < parts; ++k) {
        const off_t begin = size * k / parts, end = size * (k + 1) / parts;
        try {
            counts.push_back(std::async(std::launch::async, shownEntriesInRange, fd.get(), begin, end));
        } catch (const std::system_error&) {
            shown += shownEntriesInRange(fd.get(), begin, end); // no thread to spare: counted here
        }
    }
    shown += shownEntriesInRange(fd.get(), 0, size / parts);
    for (auto& count : counts)
        shown += count.get();
    return shown;
}

size_t JournalView::shownCount(const std::vector<JournalEntry>& entries) {
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), JournalTimeline::isShown));
}

size_t JournalView::entriesToClear(const std::filesystem::path& file, size_t inMemory) {
    return std::max(shownEntriesInFile(file), inMemory);
}

std::string JournalView::clearMessage(size_t count) {
    // This platform is no Mac: the place is worded for any computer.
    if (count == 1)
        return tr("L'entrée enregistrée sur cet ordinateur sera supprimée. Cette action est irréversible.",
                  "The one entry saved on this computer will be deleted. This can't be undone.");
    return tr(
        "Les " + groupedNumber(count) +
            " entrées enregistrées sur cet ordinateur seront supprimées. Cette action est irréversible.",
        "The " + groupedNumber(count) +
            " entries saved on this computer will be deleted. This can't be undone.");
}

} // namespace quillmet
