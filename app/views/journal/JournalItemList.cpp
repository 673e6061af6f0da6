/*
 * Keeps an ordered list of keyed objects in step with a new list of keys while announcing each
 * change to the attached views. sync() first drops the rows whose key is gone, then walks the new
 * keys in order, updating, moving or making one row at each position. Every change to rows_ sits
 * between its begin and end call, which Qt's model contract requires.
 */
#include "JournalItemList.h"

#include <QHash>

#include <algorithm>

namespace quillmet {

int JournalItemList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant JournalItemList::data(const QModelIndex& index, int role) const {
    if (role != ItemRole || !index.isValid() || index.row() >= count()) return {};
    return QVariant::fromValue(rows_[static_cast<size_t>(index.row())].second);
}

QHash<int, QByteArray> JournalItemList::roleNames() const {
    return {{ItemRole, "item"}};
}

QObject* JournalItemList::get(int row) const {
    return row >= 0 && row < count() ? rows_[static_cast<size_t>(row)].second : nullptr;
}

void JournalItemList::sync(const std::vector<QString>& givenKeys, const std::function<QObject*(size_t)>& make,
                           const std::function<void(QObject*, size_t)>& update) {
    // A repeated key gets an occurrence mark, so every key stands for one row.
    std::vector<QString> keys;
    keys.reserve(givenKeys.size());
    QHash<QString, int> seen;
    for (const QString& key : givenKeys) {
        // A first use of the operator yields 0, so the keys a, b, a become a, b, a#1.
        const int times = seen[key]++;
        keys.push_back(times == 0 ? key : key + QLatin1Char('#') + QString::number(times));
    }
    const int before = count();

    // Rows whose key went away, from the end so the indexes hold.
    for (int row = count() - 1; row >= 0; --row) {
        if (std::find(keys.begin(), keys.end(), rows_[static_cast<size_t>(row)].first) != keys.end())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        QObject* item = rows_[static_cast<size_t>(row)].second;
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
        // Deleted later and after endRemoveRows(), so views drop the row before its object goes.
        item->deleteLater();
    }

    // Before each turn, rows 0 to i-1 already match the keys, so a match can only lie at i or
    // further on.
    for (size_t i = 0; i < keys.size(); ++i) {
        const int at = static_cast<int>(i);
        if (i < rows_.size() && rows_[i].first == keys[i]) {
            update(rows_[i].second, i);
            continue;
        }
        const auto found = std::find_if(rows_.begin() + at, rows_.end(),
                                        [&](const auto& row) { return row.first == keys[i]; });
        if (found != rows_.end()) {
            const int from = static_cast<int>(found - rows_.begin());
            // Here from is greater than at, since row at was just ruled out; Qt refuses a move
            // onto itself.
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), at);
            auto row = std::move(*found);
            rows_.erase(found);
            rows_.insert(rows_.begin() + at, std::move(row));
            endMoveRows();
            update(rows_[i].second, i);
            continue;
        }
        QObject* item = make(i);
        // Ownership passes to the list; `update` is not called for a new item.
        item->setParent(this);
        beginInsertRows(QModelIndex(), at, at);
        rows_.insert(rows_.begin() + at, {keys[i], item});
        endInsertRows();
    }
    if (count() != before) emit countChanged();
}

} // namespace quillmet
