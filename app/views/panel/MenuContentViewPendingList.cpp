#include "MenuContentViewPendingList.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace quillmet {

int MenuContentViewPendingList::limitFor(double height) {
    // Zero, negative, infinite and NaN heights mean the screen is not known, so the limit is
    // practically none. The comparison is negated because NaN fails every ordering test.
    if (!(height > 0) || !std::isfinite(height)) return 1 << 30;
    // A height of 850 gives 8.5, rounded up to 9, plus 4 spares: 13 rows. The cap at 1e6 keeps the
    // cast within int.
    return static_cast<int>(std::ceil(std::min(height, 1e6) / shortestCard)) + spareCards;
}

int MenuContentViewPendingList::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant MenuContentViewPendingList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= ids_.size()) return {};
    return role == RequestIdRole ? QVariant(ids_.at(index.row())) : QVariant();
}

QHash<int, QByteArray> MenuContentViewPendingList::roleNames() const {
    return {{RequestIdRole, "requestId"}};
}

void MenuContentViewPendingList::setLimit(int limit) {
    limit = std::max(limit, 1);
    if (limit == limit_) return;
    limit_ = limit;
    show(rowsFor(queue_));
}

void MenuContentViewPendingList::setHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    show(rowsFor(queue_));
}

QStringList MenuContentViewPendingList::rowsFor(const QStringList& queue) const {
    QStringList rows = queue.mid(0, limit_);
    if (held_) rows.removeIf([this](const QString& id) { return !ids_.contains(id); });
    return rows;
}

void MenuContentViewPendingList::update(const QStringList& ids) {
    queue_ = ids;
    show(rowsFor(ids));
}

void MenuContentViewPendingList::append(const QString& id) {
    queue_.append(id);
    if (held_ || ids_.size() >= limit_) return;
    const int row = static_cast<int>(ids_.size());
    beginInsertRows({}, row, row);
    ids_.append(id);
    endInsertRows();
    emit countChanged();
}

void MenuContentViewPendingList::removeAt(int row) {
    if (row < 0 || row >= queue_.size()) return;
    // Found by its id: while held, the rows need not be the head of the queue.
    const int shown = static_cast<int>(ids_.indexOf(queue_.at(row)));
    queue_.removeAt(row);
    if (shown < 0) return;
    beginRemoveRows({}, shown, shown);
    ids_.removeAt(shown);
    endRemoveRows();
    // The next card in the queue comes up from below the screen.
    if (!held_ && ids_.size() < limit_ && ids_.size() < queue_.size()) {
        const int last = static_cast<int>(ids_.size());
        beginInsertRows({}, last, last);
        ids_.append(queue_.at(last));
        endInsertRows();
    }
    emit countChanged();
}

void MenuContentViewPendingList::show(const QStringList& ids) {
    if (ids == ids_) return;
    const qsizetype before = ids_.size();
    const QSet<QString> next(ids.begin(), ids.end());

    // Removals, from the end so the rows ahead keep their places.
    for (qsizetype row = ids_.size() - 1; row >= 0; --row) {
        // From A B C to B C D: A is removed here, B and C match below, and D is inserted at row 2.
        if (next.contains(ids_.at(row))) continue;
        beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
        ids_.removeAt(row);
        endRemoveRows();
    }
    // Insertions where the new order has an id the model lacks.
    const QSet<QString> kept(ids_.begin(), ids_.end());
    for (qsizetype row = 0; row < ids.size(); ++row) {
        if (row < ids_.size() && ids_.at(row) == ids.at(row)) continue;
        // Inserting an id that is already a row would double it, so a changed order or a repeated
        // id ends the loop and leads to the reset.
        if (kept.contains(ids.at(row))) break; // reordered: handled below
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
        ids_.insert(row, ids.at(row));
        endInsertRows();
    }
    if (ids_ != ids) {
        beginResetModel();
        ids_ = ids;
        endResetModel();
    }
    if (ids_.size() != before) emit countChanged();
}

} // namespace quillmet
