/*
 * Sends notifications to the desktop's service over D-Bus and turns the buttons pressed on them
 * into responses. The first add() or requestAuthorization() subscribes to the service's signals;
 * add() then holds content in waiting_ until the capabilities are known, and post() sends it. An
 * entry's serverID is 0 from the sending until posted() records the number, and meanwhile later
 * changes are only noted on the entry, as a successor or a withdrawal. byServerID_ leads incoming
 * signals back to entries_, so the two maps must change together.
 */
#include "NotificationsFreedesktop.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace quillmet {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The service's urgency levels.
constexpr uchar normalUrgency = 1;
constexpr uchar criticalUrgency = 2;

// The service decides how long a notification stays.
constexpr int serverDefaultTimeout = -1;

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

FreedesktopNotifications::~FreedesktopNotifications() = default;

// Both post() and onActionInvoked() look buttons up in this list when they run. If a category is
// dropped while its notification is still shown, a press on one of its buttons matches nothing and
// gives no response.
void FreedesktopNotifications::setCategories(std::vector<NotificationCategory> categories) {
    categories_ = std::move(categories);
}

void FreedesktopNotifications::requestAuthorization() {
    start();
}

void FreedesktopNotifications::setResponseHandler(ResponseHandler handler) {
    handler_ = std::move(handler);
}

bool FreedesktopNotifications::serviceAvailable() const {
    return !owner_.isEmpty() || activatable_;
}

size_t FreedesktopNotifications::shownCount() const {
    return byServerID_.size();
}

QString FreedesktopNotifications::escapedMarkup(const QString& text) {
    QString result = text;
    // The ampersand goes first; otherwise the ones added below would be escaped again, and "<"
    // would end as "&amp;lt;" instead of "&lt;".
    result.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    result.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    result.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return result;
}

void FreedesktopNotifications::start() {
    if (started_) return;
    started_ = true;
    if (!bus_.isConnected()) return;

    watcher_ = new QDBusServiceWatcher(qs(serviceName), bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotifications::onOwnerChanged);
    // SLOT matches by text, so these signatures must follow the declarations. The trailing
    // QDBusMessage makes Qt pass the message itself, whose sender fromService() checks.
    bus_.connect(qs(serviceName), qs(objectPath), qs(interfaceName), QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(qs(serviceName), qs(objectPath), qs(interfaceName), QStringLiteral("NotificationClosed"),
                 this, SLOT(onNotificationClosed(uint, uint, QDBusMessage)));

    // These calls block. They come after the watcher is connected, so a change of owner in between
    // is still delivered to onOwnerChanged().
    if (QDBusConnectionInterface* daemon = bus_.interface()) {
        QDBusReply<QString> owner = daemon->serviceOwner(qs(serviceName));
        if (owner.isValid()) owner_ = owner.value();
        QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
        activatable_ = activatable.isValid() && activatable.value().contains(qs(serviceName));
    }
    // A service that is merely activatable is not asked here, as the call would start it before
    // there is anything to show; add() asks when needed.
    if (!owner_.isEmpty()) askCapabilities();
}

void FreedesktopNotifications::askCapabilities() {
    // One call serves all the content waiting: the flag stays set until the reply or the error
    // arrives.
    if (askingCapabilities_) return;
    askingCapabilities_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(qs(serviceName), qs(objectPath), qs(interfaceName),
                                                       QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        askingCapabilities_ = false;
        QDBusPendingReply<QStringList> reply = *finished;
        // A service that does not tell gets escaped text: a stray entity is
        // harmless, an agent's command rendered as markup is not.
        markup_ = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
        // Posted in the order of waiting_, unless the service has gone in the meantime; then the
        // content is dropped.
        std::deque<NotificationContent> waiting;
        waiting.swap(waiting_);
        for (const auto& content : waiting)
            if (serviceAvailable()) post(content);
    });
}

void FreedesktopNotifications::add(const NotificationContent& content) {
    start();
    // No service, nothing shown; a service that appears later is used then.
    if (!serviceAvailable()) return;
    // How to write the body is not known yet. Content with the same identifier takes the place of
    // the earlier one in the queue, so only the latest is posted.
    if (!markup_) {
        auto same = std::find_if(waiting_.begin(), waiting_.end(), [&](const NotificationContent& c) {
            return c.identifier == content.identifier;
        });
        if (same != waiting_.end())
            *same = content;
        else
            waiting_.push_back(content);
        askCapabilities();
        return;
    }
    post(content);
}

void FreedesktopNotifications::post(const NotificationContent& content) {
    auto [it, fresh] = entries_.try_emplace(content.identifier);
    Entry& entry = it->second;
    if (!fresh && entry.serverID == 0) {
        // The service has not numbered the earlier one yet: this one follows it
        // and replaces it.
        entry.successor = content;
        entry.withdrawn = false;
        return;
    }
    // 0 asks the service for a new notification; any other number makes it replace that one.
    const uint32_t replaces = entry.serverID;
    entry.content = content;
    entry.withdrawn = false;

    // The capabilities can be unknown again here, when posted() sends a successor after the
    // service changed; the text is then escaped.
    const bool markup = markup_.value_or(true);
    auto text = [&](const std::string& part) { return markup ? escapedMarkup(qs(part)) : qs(part); };
    QString body;
    // The subtitle has no field of its own and becomes the first line of the body. With markup,
    // subtitle "a<b" and body "x" give "<b>a&lt;b</b>", a line break and "x"; only the tags added
    // here stay unescaped.
    if (!content.subtitle.empty())
        body = markup ? QStringLiteral("<b>%1</b>").arg(text(content.subtitle)) : text(content.subtitle);
    if (!content.subtitle.empty() && !content.body.empty()) body += QLatin1Char('\n');
    body += text(content.body);

    // A flat list of keys and labels in turn. The "default" key stands for a click on the
    // notification itself, so a category with one button gives "default", "", "allow", "Allow".
    QStringList actions{QString::fromLatin1(defaultAction), QString()};
    bool withButtons = false;
    if (content.category) {
        for (const auto& category : categories_) {
            if (category.identifier != *content.category) continue;
            for (const auto& action : category.actions) {
                actions << qs(action.key) << qs(action.title);
                withButtons = true;
            }
        }
    }

    QVariantMap hints;
    // The levels are uchar because Qt sends that type as a D-Bus byte, which the notification
    // specification requires for this hint.
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(content.timeSensitive ? criticalUrgency : normalUrgency));
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry));
    // A click on the body must leave the buttons there to be pressed.
    if (withButtons) hints.insert(QStringLiteral("resident"), true);
    if (content.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(qs(serviceName), qs(objectPath), qs(interfaceName),
                                                       QStringLiteral("Notify"));
    call << QString::fromLatin1(applicationName) << uint(replaces) << QString() << qs(content.title) << body
         << actions << hints << serverDefaultTimeout;
    // The entry is "on its way" until the service answers with its number.
    if (replaces != 0) byServerID_.erase(replaces);
    // From here another post with this identifier becomes a successor, and a signal carrying the
    // old number finds no entry.
    entry.serverID = 0;
    entry.successor.reset();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    const std::string identifier = content.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier](QDBusPendingCallWatcher* finished) { posted(identifier, finished); });
}

// Settles an entry once Notify has answered. If the same identifier is added twice in a row, the
// first call goes out with 0 and the second content waits as successor; when the answer is 7, the
// successor is posted to replace 7.
void FreedesktopNotifications::posted(const std::string& identifier, QDBusPendingCallWatcher* call) {
    call->deleteLater();
    QDBusPendingReply<uint> reply = *call;
    auto it = entries_.find(identifier);
    if (it == entries_.end()) return;
    Entry& entry = it->second;
    if (reply.isError() || reply.value() == 0) {
        // Not shown; errors of the service are not ours to report.
        std::optional<NotificationContent> successor = std::move(entry.successor);
        entries_.erase(it);
        // The failed entry is already erased, so this starts afresh with number 0.
        if (successor) post(*successor);
        return;
    }
    const uint32_t serverID = reply.value();
    entry.serverID = serverID;
    byServerID_[serverID] = identifier;
    if (entry.withdrawn) {
        close(serverID);
        byServerID_.erase(serverID);
        entries_.erase(it);
        return;
    }
    if (entry.successor) {
        // Moved to a local because post() resets entry.successor and still reads its argument
        // afterwards.
        NotificationContent successor = std::move(*entry.successor);
        entry.successor.reset();
        post(successor);
    }
}

// Content can be in one of three states: waiting for the capabilities, sent but not numbered, or
// shown. The first is just dropped, the second is marked for posted(), and the third is closed
// now.
void FreedesktopNotifications::remove(const std::string& identifier) {
    std::erase_if(waiting_, [&](const NotificationContent& c) { return c.identifier == identifier; });
    auto it = entries_.find(identifier);
    if (it == entries_.end()) return;
    Entry& entry = it->second;
    if (entry.serverID == 0) {
        // Closed as soon as the service has numbered it.
        entry.withdrawn = true;
        // Without this, an error reply would make posted() show the successor in spite of the
        // removal.
        entry.successor.reset();
        return;
    }
    close(entry.serverID);
    byServerID_.erase(entry.serverID);
    entries_.erase(it);
}

void FreedesktopNotifications::close(uint32_t serverID) {
    QDBusMessage call = QDBusMessage::createMethodCall(qs(serviceName), qs(objectPath), qs(interfaceName),
                                                       QStringLiteral("CloseNotification"));
    call << uint(serverID);
    // No answer is awaited. The callers forget the number right away, so the NotificationClosed
    // signal that follows is ignored.
    bus_.send(call);
}

std::string FreedesktopNotifications::identifierOf(uint32_t serverID) const {
    auto it = byServerID_.find(serverID);
    return it == byServerID_.end() ? std::string() : it->second;
}

bool FreedesktopNotifications::fromService(const QDBusMessage& message) const {
    // Signals carry the sender's unique bus name, which is why owner_ is compared and not
    // serviceName. While no owner is known, every signal is refused.
    return !owner_.isEmpty() && message.service() == owner_;
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& actionKey,
                                               const QDBusMessage& message) {
    if (!fromService(message)) return;
    const std::string identifier = identifierOf(id);
    if (identifier.empty()) return; // another program's notification, or one we withdrew
    const Entry& entry = entries_.at(identifier);
    if (entry.withdrawn) return;

    // Stays empty for a key that the category does not have, and the signal is then dropped. A
    // press on "allow" is reported by the action's identifier, such as "QUILLMET_ALLOW".
    std::string action;
    if (actionKey == QLatin1String(defaultAction)) {
        action = defaultAction;
    } else if (entry.content.category) {
        for (const auto& category : categories_)
            if (category.identifier == *entry.content.category)
                for (const auto& candidate : category.actions)
                    if (qs(candidate.key) == actionKey) action = candidate.identifier;
    }
    if (action.empty() || !handler_) return;
    // The handler may withdraw this very notification: it gets a copy.
    const NotificationResponse response{identifier, entry.content.userInfo, action};
    // A copy, so the handler may call setResponseHandler() without destroying the function that is
    // running.
    ResponseHandler handler = handler_;
    handler(response);
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint, const QDBusMessage& message) {
    if (!fromService(message)) return;
    const std::string identifier = identifierOf(id);
    if (identifier.empty()) return;
    byServerID_.erase(id);
    auto it = entries_.find(identifier);
    // Erased only while the number is still the entry's own; one sent again has 0 and is left to
    // posted().
    if (it != entries_.end() && it->second.serverID == id) entries_.erase(it);
}

void FreedesktopNotifications::onOwnerChanged(const QString&, const QString& oldOwner,
                                              const QString& newOwner) {
    // Covers a service that starts (no old owner), stops (no new owner) or is replaced by another
    // (both set).
    owner_ = newOwner;
    if (!oldOwner.isEmpty()) {
        // The service went away, and with it everything it showed.
        for (auto it = entries_.begin(); it != entries_.end();) {
            // Entries still at 0 stay, since their pending call will yet finish, if only with an
            // error, and posted() then deals with them and their successors. Numbered ones must
            // go, because another service may give out the same numbers.
            if (it->second.serverID != 0) {
                byServerID_.erase(it->second.serverID);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        // The next service may render bodies differently, so its capabilities are asked for anew.
        markup_.reset();
    }
    // If GetCapabilities itself started the service, that call is still pending and this one
    // returns at once.
    if (!newOwner.isEmpty() && !markup_) askCapabilities();
}

} // namespace quillmet
