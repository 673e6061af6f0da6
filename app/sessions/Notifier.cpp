/*
 * Builds the notifications for a permission request, a waiting agent and a finished turn, hands
 * them to the notification centre, and turns the user's response into an action. The ids travel in
 * each notification's userInfo, and handle() reads them back from there to find the request or
 * session meant. setUp() installs the response handler, which captures this object, so the
 * destructor takes it out again.
 */
#include "Notifier.h"

#include "L10n.h"
#include "SessionStore.h"
#include "platform/SystemClock.h"

#include <charconv>
#include <chrono>

namespace quillmet {

Notifier::Notifier() : Notifier(Notifications::standard(), std::make_shared<SystemClock>()) {}

Notifier::Notifier(std::shared_ptr<Notifications> center, std::shared_ptr<Clock> clock)
    : center_(std::move(center)), clock_(std::move(clock)) {}

Notifier::~Notifier() {
    // The centre is shared and can outlive this object, so a handler left behind would call into a
    // destroyed notifier. A notifier that was never set up leaves the centre's handler alone.
    if (setUp_) center_->setResponseHandler({});
}

void Notifier::setUp() {
    setUp_ = true;
    // Installed before authorization is requested, so the handler is already in place when the
    // centre starts to answer.
    center_->setResponseHandler([this](const NotificationResponse& response) { handle(response); });
    center_->setCategories({permissionButtons()});
    // Refused or not, nothing changes here: the island and the panel still answer.
    center_->requestAuthorization();
}

NotificationCategory Notifier::permissionButtons() {
    return NotificationCategory{
        permissionCategory,
        {NotificationAction{allowAction, "allow", tr("Autoriser", "Allow"), false},
         NotificationAction{denyAction, "block", tr("Bloquer", "Block"), true}},
    };
}

NotificationContent Notifier::permissionContent(const PendingRequest& request, const AgentSession& session) {
    NotificationContent content;
    // removePermissionNotification() builds the same text from the request's id, which is how an
    // answered request's notification is withdrawn. Changing one without the other would leave it
    // on screen.
    content.identifier = request.id.uuidString();
    content.title = session.projectName() + " · " + request.tool;
    content.subtitle =
        tr(session.agent + " demande ta permission", session.agent + " is asking for permission");
    content.body = request.summary;
    content.category = permissionCategory;
    content.sound = true;
    content.timeSensitive = true;
    content.userInfo = {{requestIDKey, request.id.uuidString()}, {sessionIDKey, session.id}};
    return content;
}

NotificationContent Notifier::inputContent(const AgentSession& session,
                                           const std::optional<std::string>& message) {
    NotificationContent content;
    // One per session: a new one replaces the last.
    content.identifier = "input-" + session.id;
    content.title = session.projectName();
    content.subtitle = tr(session.agent + " attend ta réponse", session.agent + " is waiting for your reply");
    // A message that is present but empty stays empty.
    content.body = message ? *message
                           : tr("Retourne dans " + session.terminalName() + " pour continuer.",
                                "Go back to " + session.terminalName() + " to continue.");
    content.sound = true;
    content.userInfo = {{sessionIDKey, session.id}};
    return content;
}

NotificationContent Notifier::doneContent(const AgentSession& session, Date now) {
    NotificationContent content;
    // Each turn its own: they pile up.
    content.identifier = "done-" + session.id + "-" + secondsSince1970(now);
    content.title = session.projectName();
    content.subtitle = tr(session.agent + " a fini", session.agent + " is done");
    content.body = session.lastPrompt ? "« " + *session.lastPrompt + " »"
                                      : tr("Le tour est terminé.", "The turn is over.");
    content.sound = false;
    content.userInfo = {{sessionIDKey, session.id}};
    return content;
}

std::string Notifier::secondsSince1970(Date date) {
    // Whole seconds and the rest apart: a count of nanoseconds is too large
    // for a double to hold exactly.
    const auto since = date.time_since_epoch();
    // floor() keeps the rest between 0 and 1 even before 1970: -0.25 s splits into -1 and 0.75. A
    // later time such as 1773500000.25 splits into 1773500000 and 0.25.
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    const double seconds =
        static_cast<double>(whole.count()) + std::chrono::duration<double>(since - whole).count();
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double, with a point as
    // decimal sign in every locale.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // A whole number can come out without a point: "1773500001" becomes "1773500001.0". Text that
    // already has a point or an exponent is left as it is.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

void Notifier::notifyPermission(const PendingRequest& request, const AgentSession& session) {
    center_->add(permissionContent(request, session));
}

void Notifier::notifyInput(const AgentSession& session, const std::optional<std::string>& message) {
    center_->add(inputContent(session, message));
}

void Notifier::notifyDone(const AgentSession& session) {
    center_->add(doneContent(session, clock_->now()));
}

void Notifier::removePermissionNotification(const UUID& requestID) {
    center_->remove(requestID.uuidString());
}

void Notifier::handle(const NotificationResponse& response) {
    std::optional<UUID> requestID;
    // Without this key requestID stays empty, and Allow or Block then does nothing.
    if (auto it = response.userInfo.find(requestIDKey); it != response.userInfo.end())
        requestID = UUID::parse(it->second);
    std::optional<std::string> sessionID;
    if (auto it = response.userInfo.find(sessionIDKey); it != response.userInfo.end()) sessionID = it->second;

    const std::string& action = response.actionIdentifier;
    if (action == allowAction || action == denyAction) {
        // A request answered elsewhere meanwhile is no longer held: resolve
        // then does nothing.
        QPointer<SessionStore> store = store_;
        // The weak pointer is null once the store is destroyed, so a late click is ignored.
        if (requestID && store)
            store->resolve(*requestID,
                           action == allowAction ? SessionStore::Choice::allow : SessionStore::Choice::block,
                           JournalEntry::Source::notification, true);
    } else if (action == Notifications::defaultAction) {
        if (onOpen_) {
            // Calls a copy, so the function stays alive while it runs even if it replaces onOpen_
            // through setOnOpen().
            OpenHandler open = onOpen_;
            open(sessionID);
        }
    }
    // Anything else (a dismissal) does nothing.
}

} // namespace quillmet
