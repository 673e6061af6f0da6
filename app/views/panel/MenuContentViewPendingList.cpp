#include "MenuContentViewPendingList.h"

namespace quillmet {

int MenuContentViewPendingList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant MenuContentViewPendingList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= ids_.size()) return {};
    return role == RequestIdRole ? QVariant(ids_.at(index.row())) : QVariant();
}

QHash<int, QByteArray> MenuContentViewPendingList::roleNames() const {
    return {{RequestIdRole, "requestId"}};
}

void MenuContentViewPendingList::update(const QStringList& ids) {
    if (ids == ids_) return;
    const qsizetype before = ids_.size();

    // Removals, from the end so the rows ahead keep their places.
    for (qsizetype row = ids_.size() - 1; row >= 0; --row) {
        if (ids.contains(ids_.at(row))) continue;
        beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
        ids_.removeAt(row);
        endRemoveRows();
    }
    // Insertions where the new order has an id the model lacks.
    for (qsizetype row = 0; row < ids.size(); ++row) {
        if (row < ids_.size() && ids_.at(row) == ids.at(row)) continue;
        if (ids_.contains(ids.at(row))) break; // reordered: handled below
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
