#include "AgentsTabModel.h"

#include "TerminalFocus.h"

#include <QVariantMap>

#include <algorithm>
#include <unordered_set>

namespace quillmet {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Translates to the enum registered with Q_ENUM, so QML can compare the number with names such as
// AgentsModel.GreenDot.
int dot(TodaySummary::Dot dot) {
    switch (dot) {
    case TodaySummary::Dot::green:
        return AgentsModel::GreenDot;
    case TodaySummary::Dot::red:
        return AgentsModel::RedDot;
    case TodaySummary::Dot::gray:
        return AgentsModel::GrayDot;
    case TodaySummary::Dot::none:
        break;
    }
    return AgentsModel::NoDot;
}

} // namespace

AgentsModel::AgentsModel(QObject* parent)
    : QAbstractListModel(parent), focus_([](const AgentSession& session) { TerminalFocus::focus(session); }),
      desktop_(&FolderOpener::openWithDesktop) {
    rebuildStats();
}

QObject* AgentsModel::store() const {
    return store_.data();
}

void AgentsModel::setStore(QObject* store) {
    auto* sessions = qobject_cast<SessionStore*>(store);
    if (sessions == store_.data()) return;
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = sessions;
    if (sessions) {
        // Row by row: one event moves, adds or changes one row, not the whole list.
        connect(sessions, &SessionStore::sessionStored, this, &AgentsModel::stored);
        connect(sessions, &SessionStore::sessionErased, this, &AgentsModel::erased);
        connect(sessions, &SessionStore::sessionsReset, this, &AgentsModel::reload);
        connect(sessions, &SessionStore::statsChanged, this, &AgentsModel::rebuildStats);
        connect(sessions, &SessionStore::hooksInstalledChanged, this, &AgentsModel::changed);
    }
    emit storeChanged();
    rebuildStats();
    reload();
}

SessionStore::Date AgentsModel::now() const {
    // The QPointer clears itself when the store is destroyed, while rows may remain and still ask
    // for their time.
    return store_ ? store_->environment().clock->now() : std::chrono::system_clock::now();
}

// Brings the rows in line with the store's order by removals, moves and
// insertions, so a row that stays keeps its delegate.
void AgentsModel::reload() {
    const std::vector<AgentSession> next = store_ ? store_->orderedSessions() : std::vector<AgentSession>();
    std::unordered_set<std::string> ids;
    for (const AgentSession& session : next)
        ids.insert(session.id);
    const auto listed = [&ids](const std::string& id) { return ids.count(id) > 0; };
    // Goes backwards so that an erasure does not shift the indexes still to be visited.
    for (int index = static_cast<int>(rows_.size()) - 1; index >= 0; --index) {
        if (listed(rows_[index].id)) continue;
        beginRemoveRows({}, index, index);
        rows_.erase(rows_.begin() + index);
        endRemoveRows();
    }
    // After each step the rows up to index match next. With rows A B C and next C A D, B is
    // already gone; C then moves to the front, A matches, and D is inserted last.
    for (int index = 0; index < static_cast<int>(next.size()); ++index) {
        const std::string& id = next[index].id;
        if (index < static_cast<int>(rows_.size()) && rows_[index].id == id) {
            rows_[index] = next[index];
            continue;
        }
        // The search can start at index because the rows before it are settled.
        const auto found = std::find_if(rows_.begin() + index, rows_.end(),
                                        [&id](const AgentSession& s) { return s.id == id; });
        if (found != rows_.end()) {
            const int from = static_cast<int>(found - rows_.begin());
            // The row always moves up here, since the one at index has just failed to match, so
            // index serves as Qt's destination unchanged.
            beginMoveRows({}, from, from, {}, index);
            AgentSession moved = std::move(*found);
            rows_.erase(found);
            rows_.insert(rows_.begin() + index, std::move(moved));
            endMoveRows();
            // The move carried the old content along; the dataChanged after the loop announces the
            // new one.
            rows_[index] = next[index];
        } else {
            beginInsertRows({}, index, index);
            rows_.insert(rows_.begin() + index, next[index]);
            endInsertRows();
        }
    }
    // Names no roles, which tells views that any of them may have changed.
    if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
    emit changed();
}

// The store's order: by state, then the most recent activity first, then by id
// (the table's own order, which the store's stable sort keeps for ties).
bool AgentsModel::before(const AgentSession& a, const AgentSession& b) {
    // Has to agree with the store's order, because stored places a row by this comparison alone;
    // otherwise the row would jump at the next reload.
    const int rankA = agentStateRank(a.state);
    const int rankB = agentStateRank(b.state);
    if (rankA != rankB) return rankA < rankB;
    if (a.lastActivity != b.lastActivity) return a.lastActivity > b.lastActivity;
    return a.id < b.id;
}

void AgentsModel::stored(const std::string& sessionID) {
    if (!store_) return;
    const auto found = store_->sessions().find(sessionID);
    // The signal carries just an id, so the session is looked up, and nothing happens if it is no
    // longer there.
    if (found == store_->sessions().end()) return;
    const AgentSession& session = found->second;
    const bool wasEmpty = rows_.empty();
    const auto current =
        std::find_if(rows_.begin(), rows_.end(), [&](const AgentSession& s) { return s.id == sessionID; });
    const int from = current == rows_.end() ? -1 : static_cast<int>(current - rows_.begin());
    // Its place among the other rows.
    int to = 0;
    // Counts the rows that belong before the session and skips its own old row, so the count is
    // its final index. If A in A B C now belongs after B, only B counts and to is 1.
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        if (row != from && before(rows_[row], session)) ++to;
    }
    if (from < 0) {
        beginInsertRows({}, to, to);
        rows_.insert(rows_.begin() + to, session);
        endInsertRows();
    } else {
        if (to != from) {
            // Qt wants the row to land in front of, counted before the move. Moving from 0 to 1
            // therefore passes 2; passing 1 would mean no move, which Qt rejects.
            beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
            AgentSession moved = std::move(rows_[from]);
            rows_.erase(rows_.begin() + from);
            // After the erasure the list is one shorter, so to is the right position without any
            // correction.
            rows_.insert(rows_.begin() + to, std::move(moved));
            endMoveRows();
        }
        rows_[to] = session;
        emit dataChanged(index(to), index(to));
    }
    // Only the first row changes what empty returns; later ones need no such signal.
    if (wasEmpty) emit changed();
}

void AgentsModel::erased(const std::string& sessionID) {
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [&](const AgentSession& s) { return s.id == sessionID; });
    if (found == rows_.end()) return;
    const int row = static_cast<int>(found - rows_.begin());
    beginRemoveRows({}, row, row);
    rows_.erase(found);
    endRemoveRows();
    if (rows_.empty()) emit changed();
}

void AgentsModel::tick() {
    if (!rows_.empty())
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {TimeRole, SpokenRole});
}

int AgentsModel::rowCount(const QModelIndex& parent) const {
    // A list has no children, so Qt expects 0 for a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AgentsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const AgentSession& session = rows_[index.row()];
    switch (role) {
    case SessionIdRole:
        return text(session.id);
    case AgentStateRole:
        return static_cast<int>(session.state);
    case TitleRole:
        return text(session.projectName());
    case MetaRole:
        return text(SessionRow::meta(session));
    case TimeRole:
        return text(SessionRow::time(session, now()));
    case ShowsToolLineRole:
        return SessionRow::showsToolLine(session);
    case ToolLineRole:
        return text(SessionRow::toolLine(session));
    case ShowsActivityRole:
        return SessionRow::showsActivity(session);
    case TerminalHelpRole:
        return text(SessionRow::terminalHelp(session));
    case HasFolderRole:
        return session.cwd.has_value();
    case SpokenRole:
        return text(SessionRow::spoken(session, now()));
    default:
        return {};
    }
}

QHash<int, QByteArray> AgentsModel::roleNames() const {
    return {
        {SessionIdRole, "sessionId"},
        {AgentStateRole, "agentState"},
        {TitleRole, "title"},
        {MetaRole, "meta"},
        {TimeRole, "time"},
        {ShowsToolLineRole, "showsToolLine"},
        {ToolLineRole, "toolLine"},
        {ShowsActivityRole, "showsActivity"},
        {TerminalHelpRole, "terminalHelp"},
        {HasFolderRole, "hasFolder"},
        {SpokenRole, "spoken"},
    };
}

const AgentSession* AgentsModel::find(const QString& sessionId) const {
    const std::string id = sessionId.toStdString();
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [&id](const AgentSession& s) { return s.id == id; });
    // Points into rows_ and is good only until the rows next change, so use it at once and do not
    // store it.
    return found == rows_.end() ? nullptr : &*found;
}

void AgentsModel::showTerminal(const QString& sessionId) {
    if (const AgentSession* session = find(sessionId); session && focus_) focus_(*session);
}

bool AgentsModel::openFolder(const QString& sessionId) {
    const AgentSession* session = find(sessionId);
    return session && SessionRow::openFolder(*session, desktop_);
}

void AgentsModel::remove(const QString& sessionId) {
    // Leaves rows_ alone; the row goes when erased or reload runs. The id is passed as a fresh
    // string, so it outlasts the row if that happens during the call.
    if (store_ && find(sessionId)) store_->remove(sessionId.toStdString());
}

QString AgentsModel::emptyTitle() const {
    return text(AgentsView::emptyTitle());
}

QString AgentsModel::emptyMessage() const {
    // Without a store the hooks count as not installed, so the message asks to connect first.
    return text(AgentsView::emptyMessage(store_ && store_->hooksInstalled()));
}

void AgentsModel::rebuildStats() {
    QVariantList list;
    for (const TodaySummary::Stat& stat : TodaySummary::stats(store_ ? store_->stats() : DailyStats())) {
        QVariantMap item;
        item[QStringLiteral("count")] = QString::number(stat.count);
        item[QStringLiteral("label")] = text(stat.label);
        item[QStringLiteral("dot")] = dot(stat.dot);
        item[QStringLiteral("dim")] = stat.count == 0;
        list << item;
    }
    stats_ = std::move(list);
    emit statsChanged();
}

QString AgentsModel::statsHelp() const {
    return text(TodaySummary::help());
}
QString AgentsModel::statsSpoken() const {
    return text(TodaySummary::spoken(store_ ? store_->stats() : DailyStats()));
}
QString AgentsModel::showFolderLabel() const {
    return text(SessionRow::showFolderLabel());
}
QString AgentsModel::removeLabel() const {
    return text(SessionRow::removeLabel());
}

} // namespace quillmet
