#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <utility>
#include <vector>

namespace quillmet {

// A list of item objects for a QML Repeater, each under a key (a session or
// an entry id). Rebuilding the journal keeps the object of every key still
// present and moves its row rather than remaking it, so the row's view state
// (opened, checked, showing every task) lives as long as its identity.
class JournalItemList : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { ItemRole = Qt::UserRole + 1 };

    explicit JournalItemList(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(rows_.size()); }
    Q_INVOKABLE QObject* get(int row) const;
    const QString& keyAt(int row) const { return rows_.at(static_cast<size_t>(row)).first; }

    // Holds, in this order, one item per key: a kept item is handed to `update`
    // with its position in `keys`, a new one is made by `make` (parented to the
    // list); the items of keys no longer given are deleted. A key given twice
    // stands for two items.
    void sync(const std::vector<QString>& keys, const std::function<QObject*(size_t)>& make,
              const std::function<void(QObject*, size_t)>& update);

signals:
    void countChanged();

private:
    std::vector<std::pair<QString, QObject*>> rows_;
};

} // namespace quillmet
