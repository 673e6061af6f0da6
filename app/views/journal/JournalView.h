#pragma once

#include "Journal.h"
#include "JournalTimeline.h"
#include "UUID.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// What the journal tab shows and how its rows start: every text, format and
// first state of the tab, decided here so the QML files only lay out and
// animate. Main thread only. French or English by the process language.

namespace quillmet {

// The journal's clock and day wording, in the process locale and the system's
// current time zone. The two formatters are made once per locale and shared.
class JournalTime {
public:
    using Date = JournalEntry::Date;

    JournalTime() = delete;

    // The hour and minutes in the locale's clock style (the "jmm" template).
    static std::string clock(Date date);
    // The full weekday, day of month and full month name (the "EEEEdMMMM" template).
    static std::string day(Date date);
    // "Aujourd'hui · 14:07" / "Today · 2:07 PM", "Hier · …" / "Yesterday · …",
    // else the capitalised day form; by the calendar days of the current zone.
    static std::string relativeDay(Date date, Date now);
    // Each word with its first letter upper-case and the rest lower-case.
    static std::string capitalized(std::string_view text);
};

// The round state mark of a task.
class TaskBullet {
public:
    enum class State { running, done, interrupted };
    static constexpr double spinnerPeriod = 1.2; // seconds per turn

    TaskBullet() = delete;

    static State state(const JournalTask& task);
    // The running arc's turn, in degrees clockwise from its start at three
    // o'clock, at a time in seconds since 1970: from the clock, so every
    // spinner on screen turns in step, starting from the top.
    static double spinnerAngle(double seconds);
};

// The check mark's outline: two strokes, drawn from the start.
class CheckShape {
public:
    struct Point {
        double x, y;
        bool operator==(const Point&) const = default;
    };

    CheckShape() = delete;

    // The three corners of the mark in a width × height box (y grows downwards).
    static std::vector<Point> path(double width, double height);
    // The part of the outline from its start to `fraction` (0…1) of its length;
    // empty for nothing.
    static std::vector<Point> trimmed(double width, double height, double fraction);
};

// The bullet of one action: a coloured disc with a symbol, or for an ordinary
// action the ring that fills with the task's check.
class ActionBullet {
public:
    enum class Look { check, red, green, gray };

    ActionBullet() = delete;

    static Look look(const JournalEntry& entry);
    // The symbol on a coloured disc.
    static std::string symbol(const JournalEntry& entry);
};

// One action line under an opened task.
class ActionRow {
public:
    ActionRow() = delete;

    static std::string verb(JournalEntry::Kind kind);
    // The second line: what happened, the tool and the time.
    static std::string detail(const JournalEntry& entry);
    // Commands and decisions read as code.
    static bool isMonospaced(const JournalEntry& entry);
    // How long an action bullet waits before filling, so a task's bullets fill
    // one after another from the top (milliseconds).
    static int bulletDelayMs(int order);
};

// The tasks whose check has been played in this process, so it never plays twice.
class CheckMemory {
public:
    CheckMemory() = delete;

    static std::unordered_set<UUID>& played();
};

// One task: its header and its detail.
class TaskRow {
public:
    // A task that ended less than this long ago plays its check when it is shown.
    static constexpr double recentSeconds = 120;
    static constexpr double checkDelay = 0.25; // seconds
    // The detail shows only the most recent actions.
    static constexpr size_t shownActionLimit = 8;
    static constexpr int titleLimit = 60;

    // What playIfNeeded() asks of the row.
    enum class Play { nothing, checkNow, checkAfterDelay };

    struct ShownActions {
        size_t older = 0; // actions left out, the oldest
        std::vector<JournalEntry> rows;
    };

    TaskRow() = delete;

    // All the actions, or only those that change something.
    static std::vector<JournalEntry> actions(const JournalTask& task, bool changesOnly);
    static ShownActions shownActions(const JournalTask& task, bool changesOnly);
    static std::string olderActions(size_t count);

    static std::string title(const JournalTask& task);
    // Summary · status · failures · start time.
    static std::string meta(const JournalTask& task);
    // The cleaned message when it says more than the title.
    static std::optional<std::string> message(const JournalTask& task);
    // The agent's closing words of a done task.
    static std::optional<std::string> result(const JournalTask& task);

    static bool firstChecked(const JournalTask& task, JournalEntry::Date now);
    // Called when the row is first shown and when its task becomes done; a check
    // about to play is remembered at once.
    static Play playIfNeeded(const JournalTask& task, bool checked, bool reduceMotion);

    static std::string messageLabel();
    static std::string actionsLabel();
    static std::string resultLabel();
};

// One session: a header and its most recent tasks.
class SessionBlock {
public:
    static constexpr size_t recentTasks = 3;

    SessionBlock() = delete;

    // The tasks left out at the front.
    static size_t hiddenCount(const JournalSessionGroup& group, bool showAll);
    static std::string showEarlier(size_t hidden);
    // The first `expanded` of the visible task at `index` among `visibleCount`.
    static bool firstExpanded(const JournalTask& task, size_t index, size_t visibleCount, bool groupFinished);
};

// The progress count of a session, or its ended mark.
class SessionStatus {
public:
    SessionStatus() = delete;

    // "Terminée" / "Ended" for a finished session (shown after the seal),
    // else "2/3 faites" / "2/3 done" over every task of the session.
    static std::string text(const JournalSessionGroup& group);
};

// The journal tab's own derived values and texts.
class JournalView {
public:
    static constexpr size_t shownGroups = 8;

    JournalView() = delete;

    // The timeline of the entries of `project`, or of all of them.
    static std::vector<JournalSessionGroup> sessions(const std::vector<JournalEntry>& journal,
                                                     const std::optional<std::string>& project);
    // Every project name once, in plain ascending order.
    static std::vector<std::string> projects(const std::vector<JournalEntry>& journal);

    static std::string projectLabel(const std::optional<std::string>& project);
    static std::string emptyTitle(bool journalEmpty);
    static std::string emptyMessage();

    // The entries that clearing deletes and that a user could see: the file
    // keeps every entry ever written and memory only the newest, so the larger
    // of the file's shown entries and memory's (`inMemory`, counted by
    // shownCount()). Damaged lines, harness noise and the host's own prompts
    // never show and are not counted.
    static size_t entriesToClear(const std::filesystem::path& file, size_t inMemory);
    // The entries of the file that decode and that the timeline keeps, read
    // without blocking and in bounded memory (a line longer than
    // longestLine is damaged), in `parts` stretches counted side by side (0:
    // as many as the file's size and the machine's cores call for). 0 when
    // the file cannot be read or is no regular file.
    static size_t shownEntriesInFile(const std::filesystem::path& file, unsigned parts = 0);
    static size_t shownCount(const std::vector<JournalEntry>& entries);
    static constexpr size_t longestLine = 1u << 20;
    // The count grouped as the interface's language groups digits, with a
    // singular sentence for one entry.
    static std::string clearMessage(size_t count);
};

} // namespace quillmet
