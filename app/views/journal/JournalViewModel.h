#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Journal.h"
#include "JournalItemList.h"
#include "JournalTimeline.h"

namespace quillmet {

class SessionStore;
class UserDefaults;

using JournalNow = std::function<JournalEntry::Date()>;

// One action line, as the QML ActionRow reads it.
class JournalActionItem : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool monospaced READ monospaced NOTIFY changed)
    // ActionBullet::Look: 0 check, 1 red, 2 green, 3 gray.
    Q_PROPERTY(int look READ look NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
public:
    explicit JournalActionItem(QObject* parent = nullptr) : QObject(parent) {}

    void setEntry(const JournalEntry& entry);

    QString summary() const { return summary_; }
    QString detail() const { return detail_; }
    bool monospaced() const { return monospaced_; }
    int look() const { return look_; }
    QString symbol() const { return symbol_; }

signals:
    void changed();

private:
    QString summary_, detail_, symbol_;
    bool monospaced_ = false;
    int look_ = 0;
};

// One task, as the QML TaskRow reads it.
class JournalTaskItem : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString taskId READ taskId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString meta READ meta NOTIFY changed)
    // TaskBullet::State: 0 running, 1 done, 2 interrupted.
    Q_PROPERTY(int bulletState READ bulletState NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool hasActions READ hasActions NOTIFY changed)
    Q_PROPERTY(int olderActions READ olderActions NOTIFY changed)
    Q_PROPERTY(QString olderActionsText READ olderActionsText NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QString result READ result NOTIFY changed)
    Q_PROPERTY(quillmet::JournalItemList* actions READ actions CONSTANT)
public:
    JournalTaskItem(JournalNow now, QObject* parent = nullptr);

    void setTask(const JournalTask& task, bool changesOnly);
    const JournalTask& task() const { return task_; }

    QString taskId() const { return taskId_; }
    QString title() const { return title_; }
    QString meta() const { return meta_; }
    int bulletState() const { return bulletState_; }
    bool done() const { return task_.isDone(); }
    bool hasMessage() const { return message_.has_value(); }
    QString message() const { return message_.value_or(QString()); }
    bool hasActions() const { return actions_->count() > 0; }
    int olderActions() const { return olderActions_; }
    QString olderActionsText() const { return olderActionsText_; }
    bool hasResult() const { return result_.has_value(); }
    QString result() const { return result_.value_or(QString()); }
    JournalItemList* actions() const { return actions_; }

    // The first `checked` of a row made now.
    Q_INVOKABLE bool firstChecked() const;
    // TaskRow::Play: 0 nothing, 1 check now, 2 check after checkDelayMs.
    Q_INVOKABLE int playIfNeeded(bool checked, bool reduceMotion);

signals:
    void changed();

private:
    JournalNow now_;
    JournalTask task_;
    QString taskId_, title_, meta_, olderActionsText_;
    std::optional<QString> message_, result_;
    int bulletState_ = 0;
    int olderActions_ = 0;
    JournalItemList* actions_;
};

// One session, as the QML SessionBlock reads it. `showAll` is the block's view
// state; it lives with the session's row.
class JournalGroupItem : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString groupId READ groupId CONSTANT)
    Q_PROPERTY(QString project READ project NOTIFY changed)
    Q_PROPERTY(QString agentName READ agentName NOTIFY changed)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString day READ day NOTIFY changed)
    Q_PROPERTY(bool showAll READ showAll NOTIFY changed)
    Q_PROPERTY(int hiddenTasks READ hiddenTasks NOTIFY changed)
    Q_PROPERTY(QString showEarlierText READ showEarlierText NOTIFY changed)
    Q_PROPERTY(quillmet::JournalItemList* tasks READ tasks CONSTANT)
public:
    JournalGroupItem(JournalNow now, QObject* parent = nullptr);

    void setGroup(const JournalSessionGroup& group, bool changesOnly);

    QString groupId() const { return groupId_; }
    QString project() const { return project_; }
    QString agentName() const { return agentName_; }
    bool finished() const { return group_.isFinished(); }
    QString status() const { return status_; }
    QString day() const { return day_; }
    bool showAll() const { return showAll_; }
    int hiddenTasks() const { return hiddenTasks_; }
    QString showEarlierText() const { return showEarlierText_; }
    // The visible tasks, oldest first.
    JournalItemList* tasks() const { return tasks_; }

    Q_INVOKABLE void showAllTasks();
    // The first `expanded` of the visible task row at `index` made now.
    Q_INVOKABLE bool firstExpanded(int index) const;

signals:
    void changed();

private:
    void syncTasks();

    JournalNow now_;
    JournalSessionGroup group_;
    bool changesOnly_ = false;
    bool showAll_ = false;
    QString groupId_, project_, agentName_, status_, day_, showEarlierText_;
    int hiddenTasks_ = 0;
    JournalItemList* tasks_;
};

// The journal tab's model: the session store's journal grouped into sessions,
// the project and changes-only filters, and the reveal and clear operations.
// The changes-only choice is kept in the store's user defaults.
class JournalViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(JournalModel)
    // The SessionStore.
    Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool changesOnly READ changesOnly WRITE setChangesOnly NOTIFY changesOnlyChanged)
    Q_PROPERTY(bool hasProject READ hasProject NOTIFY projectChanged)
    Q_PROPERTY(QString project READ project NOTIFY projectChanged)
    Q_PROPERTY(QString projectLabel READ projectLabel NOTIFY projectChanged)
    Q_PROPERTY(QStringList projects READ projects NOTIFY journalChanged)
    Q_PROPERTY(bool journalEmpty READ journalEmpty NOTIFY journalChanged)
    Q_PROPERTY(bool hasGroups READ hasGroups NOTIFY journalChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY journalChanged)
    Q_PROPERTY(quillmet::JournalItemList* groups READ groups CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(int checkDelayMs READ checkDelayMs CONSTANT)
public:
    static constexpr const char* changesOnlyKey = "journalChangesOnly";

    explicit JournalViewModel(QObject* parent = nullptr);
    ~JournalViewModel() override;

    QObject* store() const;
    void setStore(QObject* store);
    bool changesOnly() const { return changesOnly_; }
    void setChangesOnly(bool on);
    bool hasProject() const { return project_.has_value(); }
    QString project() const;
    QString projectLabel() const;
    QStringList projects() const { return projects_; }
    bool journalEmpty() const;
    bool hasGroups() const { return groups_->count() > 0; }
    QString emptyTitle() const;
    JournalItemList* groups() const { return groups_; }
    QVariantMap texts() const;
    int checkDelayMs() const;

    // An empty name is a name like any other; selectAllProjects() shows every project.
    Q_INVOKABLE void selectProject(const QString& name);
    Q_INVOKABLE void selectAllProjects();

    // The confirmation's message, with the entries that clearing deletes.
    Q_INVOKABLE QString clearMessage() const;
    // The same message, counted away from the main thread (the journal file is
    // never trimmed and may be large): clearCounted brings it back here. Only
    // the latest count is told.
    Q_INVOKABLE void countEntriesToClear();
    // Empties the journal file and the store's journal.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void revealFile() const;

    // Reads the system's time zone again (every minute while the model lives):
    // when it changed, every time shown is worded again in the new zone.
    void followTimeZone();

signals:
    void storeChanged();
    void changesOnlyChanged();
    void projectChanged();
    void journalChanged();
    void clearCounted(const QString& message);

private:
    void rebuild();
    std::shared_ptr<UserDefaults> defaults() const;
    JournalEntry::Date now() const;

    QPointer<SessionStore> store_;
    QMetaObject::Connection journalConnection_;
    bool changesOnly_ = false;
    std::optional<std::string> project_;
    QStringList projects_;
    JournalItemList* groups_;
    // The zone's generation the times were last worded in.
    uint64_t zone_ = 0;
    uint64_t clearCount_ = 0;
};

} // namespace quillmet
