#pragma once

#include "AgentSession.h"
#include "AgentsTab.h"
#include "SessionStore.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace quillmet {

// The agents tab as QML reads it: `store` is the SessionStore. The rows are the
// store's ordered sessions; a row keeps its delegate while its session stays
// listed (it moves when the order changes), so its hover and its pulsing dot
// carry on. Times come from the store's clock; tick() redraws them.
class AgentsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    // Today's four counts: count, label, dot (AgentsModel.Dot), dim (a count of
    // 0); built once per change of the counts, however often it is read.
    Q_PROPERTY(QVariantList stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(QString statsHelp READ statsHelp CONSTANT)
    Q_PROPERTY(QString statsSpoken READ statsSpoken NOTIFY changed)
    Q_PROPERTY(QString showFolderLabel READ showFolderLabel CONSTANT)
    Q_PROPERTY(QString removeLabel READ removeLabel CONSTANT)
public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1,
        AgentStateRole,
        TitleRole,
        MetaRole,
        TimeRole,
        ShowsToolLineRole,
        ToolLineRole,
        ShowsActivityRole,
        TerminalHelpRole,
        HasFolderRole,
        // What assistive technology reads after the title.
        SpokenRole,
    };
    enum Dot { NoDot, GreenDot, RedDot, GrayDot };
    Q_ENUM(Dot)

    using Focus = std::function<void(const AgentSession&)>;

    explicit AgentsModel(QObject* parent = nullptr);

    QObject* store() const;
    void setStore(QObject* store);

    bool empty() const { return rows_.empty(); }
    QString emptyTitle() const;
    QString emptyMessage() const;
    const QVariantList& stats() const { return stats_; }
    QString statsHelp() const;
    QString statsSpoken() const;
    QString showFolderLabel() const;
    QString removeLabel() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Redraws the rows' times at the clock's time.
    Q_INVOKABLE void tick();
    // The row's actions, by session id; nothing for a session no longer listed.
    Q_INVOKABLE void showTerminal(const QString& sessionId);
    Q_INVOKABLE bool openFolder(const QString& sessionId);
    Q_INVOKABLE void remove(const QString& sessionId);

    // Tests: what brings a terminal forward and what shows a folder.
    void setFocus(Focus focus) { focus_ = std::move(focus); }
    void setDesktop(FolderOpener::Desktop desktop) { desktop_ = std::move(desktop); }

signals:
    void storeChanged();
    void changed();
    void statsChanged();

private:
    void reload();
    void rebuildStats();
    void stored(const std::string& sessionID);
    void erased(const std::string& sessionID);
    static bool before(const AgentSession& a, const AgentSession& b);
    const AgentSession* find(const QString& sessionId) const;
    SessionStore::Date now() const;

    QPointer<SessionStore> store_;
    std::vector<AgentSession> rows_;
    QVariantList stats_;
    Focus focus_;
    FolderOpener::Desktop desktop_;
};

} // namespace quillmet
