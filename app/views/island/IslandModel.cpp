/*
 * Merges the session and usage stores into the one state the island view draws, and carries the
 * user's actions back to them. A store signal runs refresh(), which picks the mode, updates the
 * remembered request, decision and choice, and emits a single changed() for QML to read again.
 * Actions name the card they were made on by its id, and are dropped when that card is no longer
 * the current one.
 */
#include "IslandModel.h"

#include "IslandAlertCard.h"
#include "IslandChoiceConfirmation.h"
#include "IslandConfirmation.h"
#include "IslandRequest.h"
#include "IslandUsageAlert.h"

#include <QQmlEngine>

namespace quillmet {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// QDateTime holds whole milliseconds, so anything finer is cut off.
QDateTime dateTime(std::chrono::system_clock::time_point date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Text that is not a UUID gives nothing, and the callers then ignore the action.
std::optional<UUID> uuid(const QString& value) {
    return UUID::parse(value.toStdString());
}

} // namespace

IslandModel::IslandModel(SessionStore& store, UsageStore& usage, Environment environment, QObject* parent)
    : QObject(parent), store_(&store), usage_(&usage), environment_(std::move(environment)) {
    for (auto signal : {&SessionStore::pendingChanged, &SessionStore::sessionsChanged,
                        &SessionStore::lastDecisionChanged, &SessionStore::lastChoiceChanged})
        connect(&store, signal, this, &IslandModel::refresh);
    connect(&usage, &UsageStore::alertsChanged, this, &IslandModel::refresh);
    // Picks up what the stores already hold, for which no signal will come.
    refresh();
}

IslandModel::~IslandModel() = default;

void IslandModel::refresh() {
    if (!store_ || !usage_) return;
    const SessionStore& store = *store_;
    // The mode comes first because the card update and the hold check below both test it.
    mode_ = IslandView::mode(store.pending(), store.lastDecision(), store.lastChoice(), usage_->alerts());

    // Each card keeps what it last showed until its source has something new.
    if (!store.pending().empty()) {
        const PendingRequest& first = store.pending().front();
        // The guard time restarts only when another request reaches the front, so refreshes about
        // the same one do not put off its answer. This must run before request_ is replaced, as it
        // compares with the old id.
        if (!request_ || request_->id != first.id) requestSince_ = environment_.clock->bootTime();
        request_ = first;
        session_ = store.session(first);
        // Counts the requests behind the front one: 3 pending give 2 queued.
        queued_ = static_cast<int>(store.pending().size()) - 1;
    }
    if (store.lastDecision()) decision_ = store.lastDecision();
    if (store.lastChoice()) choice_ = store.lastChoice();
    // The alert card on screen re-reads the working sessions; one that left keeps its own.
    if (shownCard_ && mode_.kind == IslandView::Mode::Kind::usageAlert && !usage_->alerts().empty() &&
        shownCard_->alert().id == usage_->alerts().front().id) {
        const auto [count, name] = alertSessions(usage_->alerts().front());
        shownCard_->setSessions(count, name);
    }
    // A card can go from under a resting pointer without a leave; its hold goes with it.
    if (hovered_ && !(mode_.kind == IslandView::Mode::Kind::usageAlert && mode_.id == *hovered_))
        releaseHold();
    // Emitted last, so bindings that read back at once find the fields in agreement.
    emit changed();
}

QString IslandModel::requestID() const {
    return request_ ? text(request_->id.uuidString()) : QString();
}
QString IslandModel::requestTool() const {
    return request_ ? text(request_->tool) : QString();
}
QString IslandModel::requestTitle() const {
    return text(IslandRequest::title(session_));
}

QString IslandModel::requestSubtitle() const {
    return text(IslandRequest::subtitle(session_, request_ ? request_->tool : std::string()));
}

QString IslandModel::requestSummary() const {
    return request_ ? text(request_->summary) : QString();
}
QDateTime IslandModel::requestStart() const {
    return request_ ? dateTime(request_->receivedAt) : QDateTime();
}
QDateTime IslandModel::requestDeadline() const {
    return request_ ? dateTime(request_->deadline) : QDateTime();
}
QString IslandModel::queuedBadge() const {
    return text(IslandRequest::badge(queued_));
}
QString IslandModel::queuedHelp() const {
    return text(IslandRequest::badgeHelp(queued_));
}
QString IslandModel::terminalHelp() const {
    return text(IslandRequest::terminalHelp());
}

QString IslandModel::decisionSymbol() const {
    return text(IslandConfirmation::symbol(decisionAllowed()));
}
QString IslandModel::decisionTitle() const {
    return text(IslandConfirmation::title(decisionAllowed()));
}
QString IslandModel::decisionProject() const {
    return decision_ ? text(decision_->project) : QString();
}

// Before any choice is made, finishStep and a count of 0 fill in, so these three getters can be
// read at any time.
QString IslandModel::choiceSymbol() const {
    return text(IslandChoiceConfirmation::symbol(choice_ ? choice_->choice : UsageChoice::finishStep));
}

QString IslandModel::choiceTitle() const {
    return text(IslandChoiceConfirmation::title(choice_ ? choice_->choice : UsageChoice::finishStep));
}

QString IslandModel::choiceCount() const {
    return text(IslandChoiceConfirmation::count(choice_ ? choice_->sessions : 0));
}

// Taken from mode_, not from the store's list, so it matches the state of the last refresh.
QString IslandModel::alertID() const {
    return mode_.kind == IslandView::Mode::Kind::usageAlert ? text(mode_.id.uuidString()) : QString();
}

QDateTime IslandModel::now() const {
    return dateTime(environment_.clock->now());
}

// Gives the number of working sessions and the agent name for an alert's card. With no session the
// agent pointer is null, and the name has only the alert to go on.
std::pair<int, std::string> IslandModel::alertSessions(const quillmet::UsageAlert& alert) const {
    // Working sessions are looked up for critical alerts only.
    const std::vector<AgentSession> working = alert.kind == quillmet::UsageAlert::Kind::critical && store_
                                                  ? store_->workingSessions(alert.provider)
                                                  : std::vector<AgentSession>();
    return {static_cast<int>(working.size()),
            IslandUsageAlert::agentName(alert, working.empty() ? nullptr : &working.front().agent)};
}

// Makes a new card at each call, for the front alert. The list is checked as well as the mode,
// because it may have emptied since the last refresh.
IslandAlertCard* IslandModel::alertCard() {
    if (mode_.kind != IslandView::Mode::Kind::usageAlert || !store_ || !usage_ || usage_->alerts().empty())
        return nullptr;
    const quillmet::UsageAlert& alert = usage_->alerts().front();
    auto [count, name] = alertSessions(alert);
    auto* card = new IslandAlertCard(alert, count, std::move(name));
    // The card has no parent, so the QML engine is made its owner and collects it once nothing
    // there refers to it.
    QQmlEngine::setObjectOwnership(card, QQmlEngine::JavaScriptOwnership);
    // From here on refresh() updates this card, and an earlier one keeps its last values.
    shownCard_ = card;
    return card;
}

// The id must match both the store's front request and the copy on the card, and that request must
// have been in front for the guard time. When one request gives way to the next, a click landing
// just after the switch is thus dropped instead of answering the newcomer.
bool IslandModel::answerable(const UUID& requestID) const {
    if (!store_ || store_->pending().empty() || store_->pending().front().id != requestID) return false;
    if (!request_ || request_->id != requestID) return false;
    return environment_.clock->bootTime() - requestSince_ >=
           Clock::seconds(IslandRequest::answerGuardSeconds);
}

void IslandModel::answer(const QString& requestID, int answer) {
    const std::optional<UUID> id = uuid(requestID);
    if (!id || !answerable(*id)) return;
    // The request and its session as the card showed them.
    const PendingRequest request = *request_;
    // Copied, since the calls below can lead to refresh(), which overwrites both members.
    const std::optional<AgentSession> session = session_;
    switch (answer) {
    case Allow:
        store_->resolve(request.id, SessionStore::Choice::allow, JournalEntry::Source::island, true);
        break;
    case Block:
        store_->resolve(request.id, SessionStore::Choice::block, JournalEntry::Source::island, true);
        break;
    case Terminal:
        if (session && environment_.focusTerminal) environment_.focusTerminal(*session);
        // Tested again because focusTerminal runs outside code after answerable() saw the store.
        if (store_)
            store_->resolve(request.id, SessionStore::Choice::terminal, JournalEntry::Source::island, true);
        break;
    // An unknown answer leaves the request pending.
    default:
        break;
    }
}

// Finds an alert only while it is at the front. The pointer leads into the store's own list, so it
// must not be used after a call that can change that list.
const quillmet::UsageAlert* IslandModel::shownAlert(const QString& alertID) const {
    const std::optional<UUID> id = uuid(alertID);
    if (!id || !usage_ || usage_->alerts().empty() || usage_->alerts().front().id != *id) return nullptr;
    return &usage_->alerts().front();
}

void IslandModel::chooseBrake(const QString& alertID, int brake) {
    const quillmet::UsageAlert* shown = shownAlert(alertID);
    // QML passes a plain int, so the range is checked before the cast to UsageChoice.
    if (!shown || !store_ || brake < KeepGoing || brake > Pause) return;
    // Copied because applying the choice may change the alert list and leave `shown` dangling.
    const quillmet::UsageAlert alert = *shown;
    store_->applyUsageChoice(static_cast<UsageChoice>(brake), alert);
    // The store may have moved on meanwhile; only this alert is dismissed.
    if (shownAlert(alertID)) usage_->dismissCurrentAlert();
}

// A late click on a card that has gone finds no match, so it cannot dismiss the alert that
// followed.
void IslandModel::dismissAlert(const QString& alertID) {
    if (shownAlert(alertID)) usage_->dismissCurrentAlert();
}

// Entering counts only for the alert on screen, and leaving only for the one that holds. If B has
// taken over the hold, a late leave from A does not match hovered_, and B stays held.
void IslandModel::hoverAlert(const QString& alertID, bool hovering) {
    const std::optional<UUID> id = uuid(alertID);
    if (!id || !usage_) return;
    if (hovering) {
        if (mode_.kind != IslandView::Mode::Kind::usageAlert || mode_.id != *id) return;
        hovered_ = *id;
        usage_->setHoldAlert(true);
    } else if (hovered_ == *id) {
        releaseHold();
    }
}

void IslandModel::releaseHold() {
    // Cleared before the store is told, so a refresh() set off by that call finds no hold left to
    // release.
    hovered_.reset();
    if (usage_) usage_->setHoldAlert(false);
}

} // namespace quillmet
