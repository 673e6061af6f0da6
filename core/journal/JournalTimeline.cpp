#include "JournalTimeline.h"

#include "JournalText.h"
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quillmet {
namespace {

// Only the last task can be open: every step that starts a task closes the one before.
void closeOpenTask(JournalSessionGroup& group, JournalEntry::Date at) {
    if (group.tasks.empty() || group.tasks.back().endedAt) return;
    group.tasks.back().endedAt = at;
    group.tasks.back().interrupted = true;
}

// The sort key of a date: a date that is not a number sorts first, so both
// sorts keep a strict order whatever the entries hold.
double orderOf(JournalEntry::Date date) {
    double seconds = date.time_since_epoch().count();
    return std::isnan(seconds) ? -std::numeric_limits<double>::infinity() : seconds;
}

JournalTask newTask(const JournalEntry& opener, std::optional<std::string> prompt) {
    JournalTask task;
    task.id = opener.id;
    task.prompt = std::move(prompt);
    task.startedAt = opener.date;
    return task;
}

} // namespace

bool JournalTask::hasFailure() const {
    return std::any_of(actions.begin(), actions.end(), [](const JournalEntry& action) {
        return action.failed || action.decision == JournalEntry::Decision::blocked;
    });
}

std::optional<double> JournalTask::duration() const {
    if (!endedAt) return std::nullopt;
    return std::chrono::duration<double>(*endedAt - startedAt).count();
}

size_t JournalSessionGroup::doneCount() const {
    return static_cast<size_t>(
        std::count_if(tasks.begin(), tasks.end(), [](const JournalTask& task) { return task.isDone(); }));
}

std::vector<JournalSessionGroup> JournalTimeline::build(const std::vector<JournalEntry>& entries) {
    using Kind = JournalEntry::Kind;

    // Dates read back from the file are whole seconds: ties keep the file order.
    std::vector<const JournalEntry*> sorted;
    sorted.reserve(entries.size());
    for (const auto& entry : entries)
        sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const JournalEntry* a, const JournalEntry* b) {
        return orderOf(a->date) < orderOf(b->date);
    });

    std::vector<JournalSessionGroup> groups; // in order of first appearance
    std::unordered_map<std::string, size_t> indexOf;

    for (const JournalEntry* entry : sorted) {
        if (!isShown(*entry)) continue;

        auto [found, created] = indexOf.try_emplace(entry->sessionID, groups.size());
        if (created) {
            JournalSessionGroup group;
            group.id = entry->sessionID;
            group.project = entry->project;
            group.lastActivity = entry->date;
            groups.push_back(std::move(group));
        }
        JournalSessionGroup& group = groups[found->second];

        if (orderOf(entry->date) > orderOf(group.lastActivity)) group.lastActivity = entry->date;
        if (entry->agent) group.agentName = entry->agentName();
        // "Session" stands for an unknown project: a real name wins and stays.
        if (entry->project != "Session") group.project = entry->project;

        switch (entry->kind) {
        case Kind::prompt:
            closeOpenTask(group, entry->date);
            group.endedAt.reset(); // a new prompt reopens an ended session
            group.tasks.push_back(newTask(*entry, entry->summary));
            break;
        case Kind::turnEnd:
            if (!group.tasks.empty() && !group.tasks.back().endedAt) {
                JournalTask& task = group.tasks.back();
                task.endedAt = entry->date;
                // A blank summary (older journals kept the blank first line of
                // a message) is no closing words.
                task.outcome = Text::trimmed(entry->summary).empty()
                                   ? std::nullopt
                                   : std::optional<std::string>(entry->summary);
            }
            break;
        case Kind::sessionEnd:
            closeOpenTask(group, entry->date);
            group.endedAt = entry->date;
            break;
        default:
            if (group.tasks.empty() || group.tasks.back().endedAt)
                group.tasks.push_back(newTask(*entry, std::nullopt));
            group.tasks.back().actions.push_back(*entry);
            break;
        }
    }

    std::stable_sort(groups.begin(), groups.end(),
                     [](const JournalSessionGroup& a, const JournalSessionGroup& b) {
                         return orderOf(a.lastActivity) > orderOf(b.lastActivity);
                     });
    return groups;
}

bool JournalTimeline::isShown(const JournalEntry& entry) {
    if (JournalText::isHarnessNoise(entry.tool)) return false;
    return entry.kind != JournalEntry::Kind::prompt || !JournalText::isSystemMessage(entry.summary);
}

} // namespace quillmet
