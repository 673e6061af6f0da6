#pragma once

#include "AgentSession.h"
#include "PendingRequest.h"
#include "SessionStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quillmet {

// One pending card as QML reads it: `store` is the SessionStore, `requestId`
// the request's id (UUID text). The card keeps showing its last request once it
// has left the queue (`present` false) so it can fade out, but then answers
// nothing. Times come from the store's clock.
class PendingCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString requestId READ requestId WRITE setRequestId NOTIFY requestIdChanged)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    // The first card of the column: the only one Return answers.
    Q_PROPERTY(bool first READ first NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY changed)
    Q_PROPERTY(QString terminalHelp READ terminalHelp NOTIFY changed)
    Q_PROPERTY(QString countdown READ countdown NOTIFY countdownChanged)
    // The countdown as assistive technology reads it.
    Q_PROPERTY(QString countdownSpoken READ countdownSpoken NOTIFY countdownChanged)
    Q_PROPERTY(QString leaveLabel READ leaveLabel CONSTANT)
    Q_PROPERTY(QString leaveHelp READ leaveHelp CONSTANT)
    Q_PROPERTY(QString blockLabel READ blockLabel CONSTANT)
    Q_PROPERTY(QString allowLabel READ allowLabel CONSTANT)
    Q_PROPERTY(int summaryLines READ summaryLines CONSTANT)
public:
    enum Choice { Terminal, Block, Allow };
    Q_ENUM(Choice)

    using Focus = std::function<void(const AgentSession&)>;

    explicit PendingCardModel(QObject* parent = nullptr);

    QObject* store() const;
    void setStore(QObject* store);
    QString requestId() const { return requestId_; }
    void setRequestId(const QString& id);

    bool present() const { return present_; }
    bool first() const { return present_ && position_ == 0; }
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QString summary() const { return summary_; }
    bool hasSession() const { return session_.has_value(); }
    QString terminalHelp() const { return terminalHelp_; }
    QString countdown() const { return countdown_; }
    QString countdownSpoken() const { return countdownSpoken_; }
    QString leaveLabel() const;
    QString leaveHelp() const;
    QString blockLabel() const;
    QString allowLabel() const;
    int summaryLines() const;

    // Redraws the countdown at the clock's time (the card's one-second timer).
    Q_INVOKABLE void tick();
    // Answers the request from the panel (recorded), unless it has left the
    // queue or the guard is still up. True when the answer went to the store.
    Q_INVOKABLE bool answer(int choice);
    // True while presses are ignored.
    Q_INVOKABLE bool guarded() const;
    // Brings the session's terminal to the front; nothing without a session.
    Q_INVOKABLE void showTerminal();

    // Tests: what brings a terminal forward (TerminalFocus by default).
    void setFocus(Focus focus) { focus_ = std::move(focus); }

signals:
    void storeChanged();
    void requestIdChanged();
    void changed();
    void countdownChanged();

private:
    void reload();
    void appended();
    void erased(int row);
    void sessionChanged(const std::string& sessionID);
    void arm();
    Clock* clock() const;

    QPointer<SessionStore> store_;
    QString requestId_;
    std::optional<PendingRequest> request_;
    std::optional<AgentSession> session_;
    bool present_ = false;
    int position_ = -1;
    QString title_;
    QString subtitle_;
    QString summary_;
    QString terminalHelp_;
    QString countdown_;
    QString countdownSpoken_;
    std::optional<Clock::Duration> armedAt_;
    Focus focus_;
};

// The decision toast as QML reads it: `store` is the SessionStore. It shows the
// store's last decision; when that clears it keeps its last words (`present`
// false) so the toast can fade out with them.
class DecisionToastModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString decisionId READ decisionId NOTIFY changed)
    Q_PROPERTY(bool allowed READ allowed NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
public:
    explicit DecisionToastModel(QObject* parent = nullptr);

    QObject* store() const;
    void setStore(QObject* store);

    bool present() const { return present_; }
    QString decisionId() const { return decisionId_; }
    bool allowed() const { return allowed_; }
    QString title() const { return title_; }
    QString summary() const { return summary_; }
    QString symbol() const { return symbol_; }

signals:
    void storeChanged();
    void changed();

private:
    void reload();

    QPointer<SessionStore> store_;
    bool present_ = false;
    QString decisionId_;
    bool allowed_ = false;
    QString title_;
    QString summary_;
    QString symbol_;
};

} // namespace quillmet
