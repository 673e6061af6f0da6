#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

namespace quillmet {

// The ids of the held requests as a list model, so the panel's cards come and
// go one by one (each with its own animation) instead of being rebuilt when
// one request arrives or leaves. One role: requestId.
class MenuContentViewPendingList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { RequestIdRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QStringList& ids() const { return ids_; }
    // Removes the ids that went and inserts the ones that came, in queue
    // order; a list that was reordered otherwise is replaced whole.
    void update(const QStringList& ids);

signals:
    void countChanged();

private:
    QStringList ids_;
};

} // namespace quillmet
