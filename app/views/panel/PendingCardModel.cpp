#include "PendingCardModel.h"

#include "PendingCard.h"
#include "TerminalFocus.h"

#include <algorithm>

namespace quillmet {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

// MARK: - PendingCardModel

PendingCardModel::PendingCardModel(QObject* parent)
    : QObject(parent), focus_([](const AgentSession& session) { TerminalFocus::focus(session); }) {}

QObject* PendingCardModel::store() const {
    return store_.data();
}

void PendingCardModel::setStore(QObject* store) {
    // An object of another type casts to null and is handled as having no store.
    auto* sessions = qobject_cast<SessionStore*>(store);
    if (sessions == store_.data()) return;
    // Drops every connection from the old store to this card; otherwise its signals would keep
    // triggering reloads against the new one.
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = sessions;
    if (sessions) {
        // Row by row: with many cards, each reads only what concerns its own request.
        connect(sessions, &SessionStore::pendingAppended, this, &PendingCardModel::appended);
        connect(sessions, &SessionStore::pendingErased, this, &PendingCardModel::erased);
        connect(sessions, &SessionStore::pendingReset, this, &PendingCardModel::reload);
        connect(sessions, &SessionStore::sessionStored, this, &PendingCardModel::sessionChanged);
        connect(sessions, &SessionStore::sessionErased, this, &PendingCardModel::sessionChanged);
        connect(sessions, &SessionStore::sessionsReset, this, &PendingCardModel::reload);
    }
    emit storeChanged();
    // Arms before reloading, so the guard is already running when QML hears of the new content
    // through changed().
    arm();
    reload();
}

// A new request goes to the end of the queue, so comparing the last entry is enough. This covers a
// card whose id was set before its request arrived.
void PendingCardModel::appended() {
    // Only a card still waiting for its own request can be concerned.
    if (present_ || !store_ || store_->pending().empty()) return;
    if (requestId_.toStdString() == store_->pending().back().id.uuidString()) reload();
}

// With the card at position 2, erasing row 0, 1 or 2 reloads it, while erasing row 3 leaves it
// alone.
void PendingCardModel::erased(int row) {
    // Its own request left, or one above it did and it moved up.
    if (present_ && row <= position_) reload();
}

// Serves both stored and erased sessions: reload() asks the store again and takes whatever it now
// holds, including nothing.
void PendingCardModel::sessionChanged(const std::string& sessionID) {
    if (request_ && request_->sessionID == sessionID) reload();
}

void PendingCardModel::setRequestId(const QString& id) {
    if (id == requestId_) return;
    requestId_ = id;
    // Forgetting the old request lets reload() blank the texts when the new id is not queued;
    // otherwise the card would show the previous request's words under the new id.
    request_.reset();
    emit requestIdChanged();
    arm();
    reload();
}

// Null without a store, so callers must check before reading a time.
Clock* PendingCardModel::clock() const {
    return store_ ? store_->environment().clock.get() : nullptr;
}

void PendingCardModel::arm() {
    // Uses boot time, the same clock guarded() reads, so changing the system date neither shortens
    // nor extends the guard.
    if (Clock* now = clock()) armedAt_ = now->bootTime();
}

// Locates the request, updates presence and position, then rebuilds the texts. Text that is not a
// valid UUID counts as not found.
void PendingCardModel::reload() {
    const auto id = UUID::parse(requestId_.toStdString());
    bool present = false;
    int position = -1;
    if (store_ && id) {
        // A card last at 3 tries 3, then 2, before the full scan below. With no earlier position
        // (-1) both guesses become 0.
        const auto& pending = store_->pending();
        // Where it was is the first place to look: a card stays or moves up one.
        for (size_t index :
             {static_cast<size_t>(std::max(position_, 0)), static_cast<size_t>(std::max(position_ - 1, 0))}) {
            if (index < pending.size() && pending[index].id == *id) {
                request_ = pending[index];
                position = static_cast<int>(index);
                present = true;
                break;
            }
        }
        // Full scan for larger moves, such as after a queue reset; it is skipped when a guess has
        // already matched.
        for (size_t index = 0; !present && index < pending.size(); ++index) {
            if (pending[index].id != *id) continue;
            request_ = pending[index];
            position = static_cast<int>(index);
            present = true;
            break;
        }
    }
    // A card that moved up (one above it was answered) is under the pointer
    // that was aimed at the one before.
    if (present && position_ >= 0 && position != position_) arm();
    // Stored only after the comparison above, which needs the old position. A card that has left
    // gets -1, so finding it again later does not count as a move.
    present_ = present;
    position_ = position;
    // Gone from the queue: the last words stay for the card's exit.
    if (present) {
        // Looked up afresh each time, since the session may have changed or gone; without one the
        // titles use their fallback words and the terminal help is empty.
        session_ = store_->session(*request_);
        title_ = text(PendingCard::title(session_));
        subtitle_ = text(PendingCard::subtitle(session_, request_->tool));
        summary_ = text(request_->summary);
        terminalHelp_ = session_ ? text(PendingCard::terminalHelp(*session_)) : QString();
    } else if (!request_) {
        // Reached when the current id has never been found, so there are no last words to keep.
        session_.reset();
        title_ = subtitle_ = summary_ = terminalHelp_ = QString();
    }
    emit changed();
    // The deadline may have come with a new request, so the countdown is refreshed now instead of
    // at the next timer tick.
    tick();
}

void PendingCardModel::tick() {
    QString value;
    QString spoken;
    if (request_) {
        Clock* now = clock();
        const auto at = now ? now->now() : request_->deadline;
        value = text(PendingCard::countdown(request_->deadline, at));
        spoken = text(PendingCard::countdownSpoken(request_->deadline, at));
    }
    if (value == countdown_ && spoken == countdownSpoken_) return;
    countdown_ = value;
    countdownSpoken_ = spoken;
    emit countdownChanged();
}

bool PendingCardModel::guarded() const {
    Clock* now = clock();
    // No clock or no arming means no guard; answer() still refuses separately when there is no
    // store.
    if (!now || !armedAt_) return false;
    return PendingCard::guarded(*armedAt_, now->bootTime());
}

bool PendingCardModel::answer(int choice) {
    // request_ outlives the queue entry, so present_ is what stops a fading card from answering.
    if (!store_ || !present_ || !request_ || guarded()) return false;
    SessionStore::Choice value;
    switch (choice) {
    case Allow:
        value = SessionStore::Choice::allow;
        break;
    case Block:
        value = SessionStore::Choice::block;
        break;
    case Terminal:
        value = SessionStore::Choice::terminal;
        break;
    default:
        // QML passes a plain int, so a value outside Choice is refused before anything reaches the
        // store.
        return false;
    }
    // Answered elsewhere a moment ago: the store ignores the id.
    store_->resolve(request_->id, value, JournalEntry::Source::panel, true);
    return true;
}

void PendingCardModel::showTerminal() {
    // Works from the copied session, so it still responds while the card fades out.
    if (session_ && focus_) focus_(*session_);
}

QString PendingCardModel::leaveLabel() const {
    return text(PendingCard::leaveLabel());
}
QString PendingCardModel::leaveHelp() const {
    return text(PendingCard::leaveHelp());
}
QString PendingCardModel::blockLabel() const {
    return text(PendingCard::blockLabel());
}
QString PendingCardModel::allowLabel() const {
    return text(PendingCard::allowLabel());
}
int PendingCardModel::summaryLines() const {
    return PendingCard::summaryLines;
}

// MARK: - DecisionToastModel

DecisionToastModel::DecisionToastModel(QObject* parent) : QObject(parent) {}

QObject* DecisionToastModel::store() const {
    return store_.data();
}

void DecisionToastModel::setStore(QObject* store) {
    auto* sessions = qobject_cast<SessionStore*>(store);
    if (sessions == store_.data()) return;
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = sessions;
    if (sessions) connect(sessions, &SessionStore::lastDecisionChanged, this, &DecisionToastModel::reload);
    emit storeChanged();
    reload();
}

// When the decision clears, only present_ changes; id, texts and symbol stay as they were for the
// fade.
void DecisionToastModel::reload() {
    const auto& decision = store_ ? store_->lastDecision() : SessionStore::OptionalDecision();
    present_ = decision.has_value();
    if (decision) {
        decisionId_ = text(decision->id.uuidString());
        allowed_ = decision->allowed;
        title_ = text(DecisionToast::title(*decision));
        summary_ = text(decision->summary);
        symbol_ = text(DecisionToast::symbol(decision->allowed));
    }
    emit changed();
}

} // namespace quillmet
