#pragma once

#include "Journal.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmet {

// One message sent to an agent with the actions it took for it.
struct JournalTask {
    // The entry that opened the task: its prompt, or its first action.
    UUID id;
    // Absent for work the agent did without a message from the user.
    std::optional<std::string> prompt;
    // Tool actions and decisions, in date order.
    std::vector<JournalEntry> actions;
    JournalEntry::Date startedAt;
    // Absent while the task is open.
    std::optional<JournalEntry::Date> endedAt;
    // The agent's closing words at its turn end, when it said any.
    std::optional<std::string> outcome;
    // Cut short by a new prompt or the end of the session.
    bool interrupted = false;

    friend bool operator==(const JournalTask&, const JournalTask&) = default;

    bool isDone() const { return endedAt.has_value(); }
    // Some action failed or was blocked.
    bool hasFailure() const;
    // Seconds from start to end; absent while open.
    std::optional<double> duration() const;
};

// One agent session with its tasks, oldest first.
struct JournalSessionGroup {
    std::string id;
    std::string project;
    std::vector<JournalTask> tasks;
    std::optional<JournalEntry::Date> endedAt;
    JournalEntry::Date lastActivity;
    std::string agentName = "Claude Code";

    friend bool operator==(const JournalSessionGroup&, const JournalSessionGroup&) = default;

    bool isFinished() const { return endedAt.has_value(); }
    // Tasks that ended, interrupted ones included.
    size_t doneCount() const;
};

// Groups the flat journal into sessions of tasks.
class JournalTimeline {
public:
    JournalTimeline() = delete;

    // Entries in any order; each session with at least one kept entry once, the
    // newest activity first. Harness noise and system-message prompts are left out.
    static std::vector<JournalSessionGroup> build(const std::vector<JournalEntry>& entries);

    // Whether build() keeps the entry: it is neither harness noise nor a prompt
    // written by the agent's host.
    static bool isShown(const JournalEntry& entry);
};

} // namespace quillmet
