#include "JournalViewModel.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "JournalReveal.h"
#include "JournalView.h"
#include "L10n.h"
#include "SessionStore.h"
#include "SystemTimeZone.h"
#include "platform/UserDefaults.h"

#include <QTimer>

namespace quillmet {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Every live tab model, so a change of the shared changes-only choice reaches them all.
std::set<JournalViewModel*>& liveModels() {
    // The constructor adds each model and the destructor removes it, so the set holds no pointer
    // to a destroyed model.
    static std::set<JournalViewModel*> models;
    return models;
}

} // namespace

// MARK: - Actions

void JournalActionItem::setEntry(const JournalEntry& entry) {
    // The texts are worked out once here and kept, so the getters QML calls stay cheap. One signal
    // stands for all the properties, whether or not their values differ.
    summary_ = text(entry.summary);
    detail_ = text(ActionRow::detail(entry));
    monospaced_ = ActionRow::isMonospaced(entry);
    look_ = static_cast<int>(ActionBullet::look(entry));
    symbol_ = text(ActionBullet::symbol(entry));
    emit changed();
}

// MARK: - Tasks

JournalTaskItem::JournalTaskItem(JournalNow now, QObject* parent)
    : QObject(parent), now_(std::move(now)), actions_(new JournalItemList(this)) {}

// Called for a new row and again for each later update of the same task. taskId is a CONSTANT
// property, so a row must keep the task it was made for; the id keys given to sync() carry that
// link.
void JournalTaskItem::setTask(const JournalTask& task, bool changesOnly) {
    task_ = task;
    taskId_ = text(task.id.uuidString());
    title_ = text(TaskRow::title(task));
    meta_ = text(TaskRow::meta(task));
    bulletState_ = static_cast<int>(TaskBullet::state(task));
    const auto message = TaskRow::message(task);
    // The optional keeps "no message" apart from an empty one: hasMessage() is true for an empty
    // text and false only for nullopt.
    message_ = message ? std::optional<QString>(text(*message)) : std::nullopt;
    const auto result = TaskRow::result(task);
    result_ = result ? std::optional<QString>(text(*result)) : std::nullopt;

    const TaskRow::ShownActions shown = TaskRow::shownActions(task, changesOnly);
    olderActions_ = static_cast<int>(shown.older);
    olderActionsText_ = shown.older ? text(TaskRow::olderActions(shown.older)) : QString();
    std::vector<QString> keys;
    for (const JournalEntry& entry : shown.rows)
        keys.push_back(text(entry.id.uuidString()));
    // Keys and shown.rows are built in the same order, so index i means the same entry in both.
    // The callbacks capture locals by reference and must not be kept beyond this call.
    actions_->sync(
        keys,
        [&](size_t i) {
            auto* item = new JournalActionItem(actions_);
            item->setEntry(shown.rows[i]);
            return item;
        },
        [&](QObject* item, size_t i) { static_cast<JournalActionItem*>(item)->setEntry(shown.rows[i]); });
    // Emitted after the sync because hasActions() reads the list's count: sent earlier, QML would
    // read the old count.
    emit changed();
}

// The clock is asked at the time of the call, so the answer depends on when the row is made and
// not on when the task was last set.
bool JournalTaskItem::firstChecked() const {
    return TaskRow::firstChecked(task_, now_());
}

int JournalTaskItem::playIfNeeded(bool checked, bool reduceMotion) {
    return static_cast<int>(TaskRow::playIfNeeded(task_, checked, reduceMotion));
}

// MARK: - Sessions

JournalGroupItem::JournalGroupItem(JournalNow now, QObject* parent)
    : QObject(parent), now_(std::move(now)), tasks_(new JournalItemList(this)) {}

// The group and the filter are copied because showAllTasks() syncs the rows again later, without a
// rebuild. showAll_ is left alone, so a block the user has opened stays open through updates.
// syncTasks() emits changed() for the fields set here.
void JournalGroupItem::setGroup(const JournalSessionGroup& group, bool changesOnly) {
    group_ = group;
    changesOnly_ = changesOnly;
    groupId_ = text(group.id);
    project_ = text(group.project);
    agentName_ = text(group.agentName);
    status_ = text(SessionStatus::text(group));
    day_ = text(JournalTime::relativeDay(group.lastActivity, now_()));
    syncTasks();
}

void JournalGroupItem::showAllTasks() {
    // The block only goes from shortened to full; a second call does nothing and emits nothing.
    if (showAll_) return;
    showAll_ = true;
    syncTasks();
}

// Leaves out the first `hidden` tasks and makes rows for the rest, so row i shows task hidden + i.
// With 12 tasks and 7 hidden, rows 0 to 4 show tasks 7 to 11.
void JournalGroupItem::syncTasks() {
    const size_t hidden = SessionBlock::hiddenCount(group_, showAll_);
    hiddenTasks_ = static_cast<int>(hidden);
    showEarlierText_ = hidden ? text(SessionBlock::showEarlier(hidden)) : QString();
    std::vector<QString> keys;
    for (size_t i = hidden; i < group_.tasks.size(); ++i)
        keys.push_back(text(group_.tasks[i].id.uuidString()));
    tasks_->sync(
        keys,
        [&](size_t i) {
            auto* item = new JournalTaskItem(now_, tasks_);
            item->setTask(group_.tasks[hidden + i], changesOnly_);
            return item;
        },
        [&](QObject* item, size_t i) {
            static_cast<JournalTaskItem*>(item)->setTask(group_.tasks[hidden + i], changesOnly_);
        });
    emit changed();
}

// Turns a visible row's index back into a task's, with the hidden count of the last sync. With 12
// tasks and 7 hidden, 5 are visible: index 4 reads task 11, while 5 and -1 give false.
bool JournalGroupItem::firstExpanded(int index) const {
    const size_t hidden = static_cast<size_t>(hiddenTasks_);
    const size_t visible = group_.tasks.size() - hidden;
    if (index < 0 || static_cast<size_t>(index) >= visible) return false;
    return SessionBlock::firstExpanded(group_.tasks[hidden + static_cast<size_t>(index)],
                                       static_cast<size_t>(index), visible, group_.isFinished());
}

// MARK: - The tab

JournalViewModel::JournalViewModel(QObject* parent)
    : QObject(parent), groups_(new JournalItemList(this)), zone_(SystemTimeZone::generation()) {
    liveModels().insert(this);
    // No store is set yet, so this reads the in-memory defaults; setStore() reads the choice again
    // from the store's own.
    changesOnly_ = defaults()->boolValue(changesOnlyKey, false);
    // ICU keeps the zone it first read: a change of the system's is looked for each minute.
    auto* zoneCheck = new QTimer(this);
    zoneCheck->setInterval(60 * 1000);
    connect(zoneCheck, &QTimer::timeout, this, &JournalViewModel::followTimeZone);
    zoneCheck->start();
}

JournalViewModel::~JournalViewModel() {
    liveModels().erase(this);
}

QObject* JournalViewModel::store() const {
    return store_.data();
}

// The cast gives null for null and for an object of another type, so either one detaches the
// current store and empties the tab.
void JournalViewModel::setStore(QObject* store) {
    auto* sessionStore = qobject_cast<SessionStore*>(store);
    if (sessionStore == store_) return;
    // Without this, the former store's changes would go on rebuilding the model.
    if (journalConnection_) disconnect(journalConnection_);
    store_ = sessionStore;
    if (store_)
        journalConnection_ = connect(store_, &SessionStore::journalChanged, this, &JournalViewModel::rebuild);
    // Must follow the assignment of store_, since defaults() looks there. The choice is settled
    // before rebuild() so that the rows are built once, with the right filter.
    const bool changesOnly = defaults()->boolValue(changesOnlyKey, false);
    if (changesOnly != changesOnly_) {
        changesOnly_ = changesOnly;
        emit changesOnlyChanged();
    }
    emit storeChanged();
    rebuild();
}

// setChangesOnly() compares the returned pointers to find the models that share a choice, so
// models without a store must all get this same static object.
std::shared_ptr<UserDefaults> JournalViewModel::defaults() const {
    if (store_ && store_->environment().defaults) return store_->environment().defaults;
    // Without a store (a view on its own) the choice lasts for the process.
    static const std::shared_ptr<UserDefaults> memory = UserDefaults::inMemory();
    return memory;
}

JournalEntry::Date JournalViewModel::now() const {
    if (store_ && store_->environment().clock) return store_->environment().clock->now();
    return std::chrono::system_clock::now();
}

// The value is stored first, then each live model on the same defaults, this one included, takes
// it over. Models that already have the value are skipped, so setting it twice rebuilds nothing.
void JournalViewModel::setChangesOnly(bool on) {
    const auto shared = defaults();
    shared->setValue(changesOnlyKey, on);
    for (JournalViewModel* model : liveModels()) {
        if (model->defaults() != shared || model->changesOnly_ == on) continue;
        model->changesOnly_ = on;
        emit model->changesOnlyChanged();
        model->rebuild();
    }
}

QString JournalViewModel::project() const {
    return project_ ? text(*project_) : QString();
}

QString JournalViewModel::projectLabel() const {
    return text(JournalView::projectLabel(project_));
}

bool JournalViewModel::journalEmpty() const {
    return !store_ || store_->journal().empty();
}

QString JournalViewModel::emptyTitle() const {
    return text(JournalView::emptyTitle(journalEmpty()));
}

QVariantMap JournalViewModel::texts() const {
    // QObject has a tr of its own: the language choice is named in full.
    return {
        {"allProjects", text(quillmet::tr("Tous les projets", "All projects"))},
        {"all", text(quillmet::tr("Tout", "All"))},
        {"changes", text(quillmet::tr("Modifications", "Changes"))},
        {"moreOptions", text(quillmet::tr("Plus d'options", "More options"))},
        {"showFile", text(quillmet::tr("Ouvrir le fichier du journal", "Show log file"))},
        {"clearItem", text(quillmet::tr("Effacer le journal…", "Clear log…"))},
        {"clearTitle", text(quillmet::tr("Effacer tout le journal ?", "Clear the whole log?"))},
        {"clearButton", text(quillmet::tr("Effacer le journal", "Clear log"))},
        {"cancel", text(quillmet::tr("Annuler", "Cancel"))},
        {"emptyMessage", text(JournalView::emptyMessage())},
        {"messageLabel", text(TaskRow::messageLabel())},
        {"actionsLabel", text(TaskRow::actionsLabel())},
        {"resultLabel", text(TaskRow::resultLabel())},
    };
}

int JournalViewModel::checkDelayMs() const {
    // checkDelay is in seconds. Rounding keeps a product such as 349.9999 at 350, where a plain
    // cast would give 349.
    return static_cast<int>(std::lround(TaskRow::checkDelay * 1000));
}

void JournalViewModel::selectProject(const QString& name) {
    const std::string chosen = name.toStdString();
    // An unset project_ equals no string, so choosing the empty name while all projects are shown
    // still counts as a change.
    if (project_ == chosen) return;
    project_ = chosen;
    emit projectChanged();
    rebuild();
}

void JournalViewModel::selectAllProjects() {
    if (!project_) return;
    project_.reset();
    emit projectChanged();
    rebuild();
}

QString JournalViewModel::clearMessage() const {
    if (!store_) return text(JournalView::clearMessage(0));
    return text(JournalView::clearMessage(JournalView::entriesToClear(
        store_->journalFile().url(), JournalView::shownCount(store_->journal()))));
}

void JournalViewModel::countEntriesToClear() {
    const uint64_t count = ++clearCount_;
    if (!store_) {
        emit clearCounted(clearMessage());
        return;
    }
    const std::filesystem::path file = store_->journalFile().url();
    const size_t inMemory = JournalView::shownCount(store_->journal());
    QPointer<JournalViewModel> self(this);
    QThreadPool::globalInstance()->start([file, inMemory, self, count] {
        const size_t entries = JournalView::entriesToClear(file, inMemory);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, count, entries] {
                if (self && self->clearCount_ == count)
                    emit self->clearCounted(text(JournalView::clearMessage(entries)));
            },
            Qt::QueuedConnection);
    });
}

// Does not rebuild by itself: the rows follow when the store's journalChanged arrives.
void JournalViewModel::clear() {
    if (!store_) return;
    store_->journalFile().clear();
    store_->setJournal({});
}

void JournalViewModel::revealFile() const {
    if (store_) JournalReveal::show(store_->journalFile().url());
}

void JournalViewModel::followTimeZone() {
    const uint64_t zone = SystemTimeZone::follow();
    if (zone == zone_) return;
    zone_ = zone;
    rebuild();
}

void JournalViewModel::rebuild() {
    // Stands in for the journal when there is no store, so the same steps run and leave the lists
    // empty.
    static const SessionStore::JournalList none;
    const SessionStore::JournalList& journal = store_ ? store_->journal() : none;

    QStringList projects;
    // Taken from the whole journal, not the filtered sessions, so the other projects can still be
    // chosen while one is selected.
    for (const std::string& name : JournalView::projects(journal))
        projects << text(name);
    projects_ = projects;

    std::vector<JournalSessionGroup> sessions = JournalView::sessions(journal, project_);
    // The size check matters: resize() on a shorter vector would append blank sessions.
    if (sessions.size() > JournalView::shownGroups) sessions.resize(JournalView::shownGroups);
    std::vector<QString> keys;
    for (const JournalSessionGroup& group : sessions)
        keys.push_back(text(group.id));
    // Rows get a function rather than a time, so each later question is answered with the current
    // time and the current store's clock.
    const JournalNow clock = [this] { return now(); };
    groups_->sync(
        keys,
        [&](size_t i) {
            auto* item = new JournalGroupItem(clock, groups_);
            item->setGroup(sessions[i], changesOnly_);
            return item;
        },
        [&](QObject* item, size_t i) {
            static_cast<JournalGroupItem*>(item)->setGroup(sessions[i], changesOnly_);
        });
    // Comes last because hasGroups() reads the synced list's count.
    emit journalChanged();
}

} // namespace quillmet
