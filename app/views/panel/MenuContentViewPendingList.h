#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

namespace quillmet {

// The ids of the held requests as a list model, so the panel's cards come and
// go one by one (each with its own animation) instead of being rebuilt when
// one request arrives or leaves. One role: requestId.
//
// Only the first `limit` requests of the queue are rows: cards further down
// would lie below the bottom of the screen, so they are built only when the
// ones above them leave. The queue itself is kept whole.
//
// While held, no new row comes (neither a request that arrives nor one
// brought up from below): a card coming in would push down what lies under
// the pointer. Let go, the rows catch up with the queue.
class MenuContentViewPendingList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { RequestIdRole = Qt::UserRole + 1 };

    // The smallest height a card takes in the column, its spacing included.
    static constexpr double shortestCard = 100;
    // Cards kept below the screen's edge, so that a few leaving at once bring
    // up cards that were already built.
    static constexpr int spareCards = 4;
    // How many cards a screen `height` high can show, with the spares.
    static int limitFor(double height);

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows.
    const QStringList& ids() const { return ids_; }
    // The whole queue.
    const QStringList& queue() const { return queue_; }
    int limit() const { return limit_; }
    void setLimit(int limit);
    bool held() const { return held_; }
    void setHeld(bool held);

    // Removes the ids that went and inserts the ones that came, in queue
    // order; a list that was reordered otherwise is replaced whole.
    void update(const QStringList& ids);
    // One request came at the end of the queue, or the one at `row` left it.
    void append(const QString& id);
    void removeAt(int row);

signals:
    void countChanged();

private:
    // The rows the queue calls for now: its head, less any newcomer while held.
    QStringList rowsFor(const QStringList& queue) const;
    // Brings the rows in line with `ids`.
    void show(const QStringList& ids);

    QStringList queue_;
    QStringList ids_;
    int limit_ = 1 << 30;
    bool held_ = false;
};

} // namespace quillmet
