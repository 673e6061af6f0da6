#pragma once

#include "AgentSession.h"
#include "IslandView.h"
#include "PendingRequest.h"
#include "SessionStore.h"
#include "UsageStore.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quillmet {

class IslandAlertCard;

// The two stores as the island view reads them, and the island's answers to
// them. It keeps what each card last showed, so a card that leaves still shows
// it while it goes. Main thread only.
class IslandModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the island controller")
    Q_PROPERTY(int mode READ mode NOTIFY changed)
    // The request card.
    Q_PROPERTY(QString requestID READ requestID NOTIFY changed)
    Q_PROPERTY(QString requestTool READ requestTool NOTIFY changed)
    Q_PROPERTY(QString requestTitle READ requestTitle NOTIFY changed)
    Q_PROPERTY(QString requestSubtitle READ requestSubtitle NOTIFY changed)
    Q_PROPERTY(QString requestSummary READ requestSummary NOTIFY changed)
    Q_PROPERTY(QDateTime requestStart READ requestStart NOTIFY changed)
    Q_PROPERTY(QDateTime requestDeadline READ requestDeadline NOTIFY changed)
    Q_PROPERTY(int queued READ queued NOTIFY changed)
    Q_PROPERTY(QString queuedBadge READ queuedBadge NOTIFY changed)
    Q_PROPERTY(QString queuedHelp READ queuedHelp NOTIFY changed)
    Q_PROPERTY(QString terminalHelp READ terminalHelp CONSTANT)
    // The decision confirmation.
    Q_PROPERTY(bool decisionAllowed READ decisionAllowed NOTIFY changed)
    Q_PROPERTY(QString decisionSymbol READ decisionSymbol NOTIFY changed)
    Q_PROPERTY(QString decisionTitle READ decisionTitle NOTIFY changed)
    Q_PROPERTY(QString decisionProject READ decisionProject NOTIFY changed)
    // The choice confirmation.
    Q_PROPERTY(bool choicePause READ choicePause NOTIFY changed)
    Q_PROPERTY(QString choiceSymbol READ choiceSymbol NOTIFY changed)
    Q_PROPERTY(QString choiceTitle READ choiceTitle NOTIFY changed)
    Q_PROPERTY(QString choiceCount READ choiceCount NOTIFY changed)
    // The alert on screen; alertCard() builds its card.
    Q_PROPERTY(QString alertID READ alertID NOTIFY changed)
public:
    // In the order of IslandView::Mode::Kind.
    enum Mode { Request, Confirmation, Choice, UsageAlert, Hidden };
    Q_ENUM(Mode)
    // The request card's buttons.
    enum Answer { Allow, Block, Terminal };
    Q_ENUM(Answer)
    // The alert card's buttons, in the order of UsageChoice.
    enum Brake { KeepGoing, FinishStep, Pause };
    Q_ENUM(Brake)

    struct Environment {
        // Measures the answer guard (on its boot time).
        std::shared_ptr<Clock> clock;
        // Brings a session's terminal to the front.
        std::function<void(const AgentSession&)> focusTerminal;
    };

    IslandModel(SessionStore& store, UsageStore& usage, Environment environment, QObject* parent = nullptr);
    ~IslandModel() override;

    IslandView::Mode currentMode() const { return mode_; }
    int mode() const { return static_cast<int>(mode_.kind); }

    QString requestID() const;
    QString requestTool() const;
    QString requestTitle() const;
    QString requestSubtitle() const;
    QString requestSummary() const;
    QDateTime requestStart() const;
    QDateTime requestDeadline() const;
    int queued() const { return queued_; }
    QString queuedBadge() const;
    QString queuedHelp() const;
    QString terminalHelp() const;

    bool decisionAllowed() const { return decision_ && decision_->allowed; }
    QString decisionSymbol() const;
    QString decisionTitle() const;
    QString decisionProject() const;

    bool choicePause() const { return choice_ && choice_->choice == UsageChoice::pause; }
    QString choiceSymbol() const;
    QString choiceTitle() const;
    QString choiceCount() const;

    QString alertID() const;
    // The time on the stores' clock: what the countdown and the reset wording count from.
    Q_INVOKABLE QDateTime now() const;
    // A card for the alert on screen, owned by whoever keeps it (the QML card);
    // nothing when no alert is on screen.
    Q_INVOKABLE quillmet::IslandAlertCard* alertCard();

    // A request card button. Ignored unless `requestID` is the request on the
    // card, and for a moment after that request changed.
    Q_INVOKABLE void answer(const QString& requestID, int answer);
    // Whether a press now would be taken.
    bool answerable(const UUID& requestID) const;
    // An alert card button: the brake, then the alert is dismissed.
    Q_INVOKABLE void chooseBrake(const QString& alertID, int brake);
    // A tap on the alert card outside its buttons.
    Q_INVOKABLE void dismissAlert(const QString& alertID);
    // The pointer entering or leaving an alert card: holds its dismissal.
    Q_INVOKABLE void hoverAlert(const QString& alertID, bool hovering);

signals:
    void changed();

private:
    void refresh();
    // The alert on screen, when it is the one named.
    const quillmet::UsageAlert* shownAlert(const QString& alertID) const;
    void releaseHold();
    // The working-session count and agent name an alert's card shows now.
    std::pair<int, std::string> alertSessions(const quillmet::UsageAlert& alert) const;

    QPointer<SessionStore> store_;
    QPointer<UsageStore> usage_;
    Environment environment_;

    IslandView::Mode mode_;
    std::optional<PendingRequest> request_;
    std::optional<AgentSession> session_;
    int queued_ = 0;
    // When the request on the card last changed, on the clock's boot time.
    Clock::Duration requestSince_{};
    std::optional<SessionStore::DecisionFeedback> decision_;
    std::optional<SessionStore::ChoiceFeedback> choice_;
    // The id of the alert card under the pointer.
    std::optional<UUID> hovered_;
    // The last card made, while QML keeps it.
    QPointer<IslandAlertCard> shownCard_;
};

} // namespace quillmet
