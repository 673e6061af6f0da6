/*
 * Checks how held requests, waits for input and finished turns become notifications, and how a
 * press on one comes back as an answer. One fixture posts into an in-memory centre; the other runs
 * the freedesktop implementation on a private bus with a fake service, so that ids, signals and
 * markup take the real path. Store and notifier are linked in both directions, with setStore() and
 * setNotifier(), before a request is held. A response then goes through the notifier either to the
 * store, which answers the agent, or to the open handler.
 */
#include "FakeNotificationService.h"
#include "StoreFixture.h"

#include "L10n.h"
#include "Notifier.h"
#include "platform/NotificationsFreedesktop.h"
#include "platform/NotificationsMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace quillmet::test {
namespace {

using nlohmann::json;
using Source = JournalEntry::Source;
using Decision = JournalEntry::Decision;

std::string allowAnswer() {
    return *PermissionDecision::allow().hookOutput();
}
// The reason is part of the JSON sent to the agent, so this wording has to match the one used for
// a block exactly.
std::string blockAnswer() {
    return *PermissionDecision::deny("Blocked by the user from Quillmet.").hookOutput();
}

// Turns the event loop until `done` holds or `ms` have passed.
bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds succeeds without turning
    // the loop, and one that comes true in the last turn still counts.
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets the full time pass, because the condition is never true. Tests call it before they assert
// that something did not happen, so that a wrong signal has had the chance to arrive.
void settle(int ms = 300) {
    waitUntil([] { return false; }, ms);
}

// The folder is what puts "shop" in the expected titles.
AgentSession sessionNamed(const std::string& id) {
    AgentSession session(id, {});
    session.cwd = "/work/shop";
    return session;
}

// The id is random and unknown to the store, which is enough for the static content builders.
PendingRequest requestFor(const std::string& sessionID) {
    return PendingRequest{UUID::random(), sessionID, "Bash", "rm -rf build", {}, {}};
}

// Sets the language for one scope and restores English at its end, even when a failed ASSERT
// leaves the test early. It does not remember the previous language, so an inner scope would end
// an outer French one.
class English {
public:
    explicit English(bool english) { L10n::setEnglishForTesting(english); }
    ~English() { L10n::setEnglishForTesting(true); }
};

// A store whose notifier posts into an in-memory notification centre.
class NotifierTest : public StoreTest {
protected:
    std::shared_ptr<MemoryNotifications> center = std::make_shared<MemoryNotifications>();
    std::shared_ptr<Notifier> realNotifier;
    std::vector<std::optional<std::string>> opened;

    void SetUp() override {
        // The base fixture goes first: the lines below need its store and clock.
        StoreTest::SetUp();
        realNotifier = std::make_shared<Notifier>(center, clock);
        realNotifier->setStore(store.get());
        realNotifier->setOnOpen([this](const std::optional<std::string>& id) { opened.push_back(id); });
        store->setNotifier(realNotifier);
        // Registers the buttons and the response handler, without which a press in the centre
        // reaches nobody.
        realNotifier->setUp();
    }

    // Needs a held request, so it is called after ask() and before the answer empties the queue.
    UUID heldID() const { return store->pending().front().id; }
};

TEST_F(NotifierTest, SetUpRegistersTheButtonsAndConnects) {
    EXPECT_TRUE(center->authorizationRequested);
    EXPECT_TRUE(center->hasResponseHandler());
    // A button has two names: the action identifier that comes back in a response, and a short key
    // for the bus. The titles are the English ones in force when setUp() ran.
    const std::vector<NotificationCategory> expected{
        {"QUILLMET_PERMISSION",
         {{"QUILLMET_ALLOW", "allow", "Allow", false}, {"QUILLMET_DENY", "block", "Block", true}}}};
    EXPECT_EQ(center->categories, expected);
    // The buttons are built anew at each call, so their titles follow the language of that moment.
    English french(false);
    EXPECT_EQ(Notifier::permissionButtons().actions[0].title, "Autoriser");
    EXPECT_EQ(Notifier::permissionButtons().actions[1].title, "Bloquer");
}

TEST_F(NotifierTest, TheThreeNotificationsInBothLanguages) {
    AgentSession session = sessionNamed("s1");
    session.agent = "Codex";
    session.termProgram = "ghostty";
    AgentSession prompted = session;
    prompted.lastPrompt = "fix the tests";
    const PendingRequest request = requestFor("s1");
    const auto now = PendingRequest::Date(std::chrono::seconds(1'773'500'000));
    using Build = std::function<NotificationContent()>;
    // These are functions and not ready-made contents because the text is taken from the language
    // in force while it is built, and the loop below sets that language for each case.
    const Build permission = [&] { return Notifier::permissionContent(request, session); };
    const Build input = [&] { return Notifier::inputContent(session, std::nullopt); };
    const Build asked = [&] { return Notifier::inputContent(session, "Which file?"); };
    const Build empty = [&] { return Notifier::inputContent(session, ""); };
    const Build done = [&] { return Notifier::doneContent(prompted, now); };
    const Build quiet = [&] { return Notifier::doneContent(session, now); };
    struct Case {
        bool english;
        Build build;
        std::string title, subtitle, body;
    };
    // Without a message the input notification names the terminal, so ghostty gives "Go back to
    // Ghostty to continue."; a message takes the place of that whole line. A finished turn quotes
    // the last prompt if there is one, with the same « » in both languages.
    const Case cases[] = {
        {true, permission, "shop · Bash", "Codex is asking for permission", "rm -rf build"},
        {false, permission, "shop · Bash", "Codex demande ta permission", "rm -rf build"},
        {true, input, "shop", "Codex is waiting for your reply", "Go back to Ghostty to continue."},
        {false, input, "shop", "Codex attend ta réponse", "Retourne dans Ghostty pour continuer."},
        {true, asked, "shop", "Codex is waiting for your reply", "Which file?"},
        // Present but empty stays empty.
        {true, empty, "shop", "Codex is waiting for your reply", ""},
        {true, done, "shop", "Codex is done", "« fix the tests »"},
        {false, done, "shop", "Codex a fini", "« fix the tests »"},
        {true, quiet, "shop", "Codex is done", "The turn is over."},
        {false, quiet, "shop", "Codex a fini", "Le tour est terminé."},
    };
    for (const Case& c : cases) {
        English language(c.english);
        const NotificationContent content = c.build();
        SCOPED_TRACE(c.subtitle + " / " + c.body);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.subtitle, c.subtitle);
        EXPECT_EQ(content.body, c.body);
    }
}

TEST_F(NotifierTest, IdentifiersButtonsSoundsAndUserInfo) {
    const AgentSession session = sessionNamed("s1");
    const PendingRequest request = requestFor("s1");

    const NotificationContent permission = Notifier::permissionContent(request, session);
    EXPECT_EQ(permission.identifier, request.id.uuidString());
    EXPECT_EQ(permission.category, std::optional<std::string>("QUILLMET_PERMISSION"));
    EXPECT_TRUE(permission.sound);
    EXPECT_TRUE(permission.timeSensitive);
    // The request id is carried here as well as in the identifier, and handle() relies on this
    // copy: a response without it answers nothing, even if its identifier is right.
    EXPECT_EQ(permission.userInfo, (std::map<std::string, std::string>{{"requestID", request.id.uuidString()},
                                                                       {"sessionID", "s1"}}));

    const NotificationContent input = Notifier::inputContent(session, std::nullopt);
    // The identifier depends on the session alone, so a newer question takes the place of the
    // older one.
    EXPECT_EQ(input.identifier, "input-s1");
    EXPECT_EQ(input.category, std::nullopt);
    EXPECT_TRUE(input.sound);
    EXPECT_FALSE(input.timeSensitive);
    EXPECT_EQ(input.userInfo, (std::map<std::string, std::string>{{"sessionID", "s1"}}));

    const NotificationContent done =
        Notifier::doneContent(session, PendingRequest::Date(std::chrono::milliseconds(1'773'500'000'250)));
    // The time in the identifier keeps the notifications of different turns apart. Here
    // 1773500000250 ms become 1773500000.25: the fraction loses its trailing zero.
    EXPECT_EQ(done.identifier, "done-s1-1773500000.25");
    EXPECT_FALSE(done.sound);
    EXPECT_FALSE(done.timeSensitive);
    EXPECT_EQ(done.userInfo, (std::map<std::string, std::string>{{"sessionID", "s1"}}));
}

// A whole number of seconds still gets ".0", and microseconds survive in full. These strings end
// up in notification identifiers, so a change of format changes the identifiers too.
TEST(NotifierSeconds, AlwaysWithAFractionalPart) {
    using Date = Notifier::Date;
    EXPECT_EQ(Notifier::secondsSince1970(Date(std::chrono::seconds(1'773'500'000))), "1773500000.0");
    EXPECT_EQ(Notifier::secondsSince1970(Date(std::chrono::milliseconds(1'773'500'000'500))), "1773500000.5");
    EXPECT_EQ(Notifier::secondsSince1970(Date(std::chrono::microseconds(1'773'500'000'123'456))),
              "1773500000.123456");
}

TEST_F(NotifierTest, AHeldRequestIsPostedAndWithdrawnWhenAnswered) {
    FakeReply reply = ask("s", "Bash", "make");
    ASSERT_EQ(center->shown().size(), 1u);
    EXPECT_EQ(center->shown().front().identifier, heldID().uuidString());
    EXPECT_EQ(center->shown().front().title, "s · Bash");

    // Copied before the answer, since heldID() reads the queue that resolve() empties.
    const UUID id = heldID();
    store->resolve(id, SessionStore::Choice::terminal, Source::island, true);
    EXPECT_TRUE(center->shown().empty());
    // Exactly one removal, under the identifier it was posted with.
    EXPECT_EQ(center->removed, (std::vector<std::string>{id.uuidString()}));
}

TEST_F(NotifierTest, InputReplacesDonePilesUp) {
    send("UserPromptSubmit", {{"session_id", "s"}, {"cwd", "/work/s"}, {"prompt", "go"}});
    send("Notification", {{"session_id", "s"}, {"notification_type", "idle_prompt"}, {"message", "first"}});
    // The prompt puts the session back to work, so the second idle_prompt starts a new wait and is
    // notified again.
    send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "again"}});
    send("Notification", {{"session_id", "s"}, {"notification_type", "idle_prompt"}, {"message", "second"}});
    // Two posts but one on screen: both carry the identifier input-s, and the second replaces the
    // first.
    ASSERT_EQ(center->added.size(), 2u);
    ASSERT_EQ(center->shown().size(), 1u);
    EXPECT_EQ(center->shown().front().identifier, "input-s");
    EXPECT_EQ(center->shown().front().body, "second");

    for (int turn = 0; turn < 2; ++turn) {
        send("UserPromptSubmit", {{"session_id", "s"}, {"prompt", "work"}});
        // Just past the limit, since 20 s of work are not yet enough for a done notification.
        clock->advance(21.0);
        send("Stop", {{"session_id", "s"}});
    }
    // The input notification is still there, followed by one for each of the two turns.
    ASSERT_EQ(center->shown().size(), 3u);
    EXPECT_NE(center->shown()[1].identifier, center->shown()[2].identifier);
    // The first turn ended 21 s before the second, and the clock has not moved since, so its
    // identifier holds now minus 21 s.
    EXPECT_EQ(center->shown()[1].identifier,
              "done-s-" + Notifier::secondsSince1970(clock->now() - std::chrono::seconds(21)));
    EXPECT_EQ(center->shown()[2].body, "« work »");
}

TEST_F(NotifierTest, AllowAndBlockAnswerTheHeldRequest) {
    struct Case {
        const char* action;
        std::string answer;
        Decision decision;
        int allowed, denied;
    };
    const Case cases[] = {
        {Notifier::allowAction, allowAnswer(), Decision::allowed, 1, 0},
        {Notifier::denyAction, blockAnswer(), Decision::blocked, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // A new store starts with empty counters and an empty journal, so the numbers of one case
        // do not run into the next. The notifier then has to be linked to it again in both
        // directions.
        freshStore();
        realNotifier->setStore(store.get());
        store->setNotifier(realNotifier);
        FakeReply reply = ask("s");
        const UUID id = heldID();
        ASSERT_TRUE(center->respond(id.uuidString(), c.action));
        EXPECT_EQ(reply.body(), c.answer);
        EXPECT_TRUE(store->pending().empty());
        // A blocked request puts the session back to work just as an allowed one does, since the
        // agent carries on with the refusal.
        EXPECT_EQ(session("s").state, AgentState::working);
        ASSERT_EQ(decisionEntries().size(), 1u);
        EXPECT_EQ(decisionEntries().front().decision, c.decision);
        EXPECT_EQ(decisionEntries().front().source, Source::notification);
        EXPECT_EQ(store->stats().allowedFromBar, c.allowed);
        EXPECT_EQ(store->stats().deniedFromBar, c.denied);
        EXPECT_FALSE(center->shown(id.uuidString()));
        // The buttons answer from where they are; opening the terminal belongs to a click on the
        // body.
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(NotifierTest, ALateActionChangesNothing) {
    FakeReply reply = ask("s");
    const UUID id = heldID();
    // Built by hand before the answer, because the centre drops the notification once the request
    // is resolved. It stands for a press that was already on its way.
    const NotificationResponse late{
        id.uuidString(), {{"requestID", id.uuidString()}, {"sessionID", "s"}}, Notifier::allowAction};
    store->resolve(id, SessionStore::Choice::block, Source::island, true);
    ASSERT_EQ(reply.body(), blockAnswer());

    realNotifier->handle(late);
    EXPECT_EQ(reply.answers->size(), 1u);
    EXPECT_EQ(decisionEntries().size(), 1u);
    EXPECT_EQ(store->stats().allowedFromBar, 0);
    EXPECT_EQ(store->stats().deniedFromBar, 1);

    // After the countdown, too.
    FakeReply second = ask("s");
    const UUID timedOut = heldID();
    // Moves the test clock beyond the wait, so the countdown ends without real time passing.
    clock->advance(61.0);
    ASSERT_TRUE(second.answered());
    realNotifier->handle(
        {timedOut.uuidString(), {{"requestID", timedOut.uuidString()}}, Notifier::denyAction});
    EXPECT_EQ(second.answers->size(), 1u);
    // The one denial is the first request's, blocked in the application. Neither the timeout nor
    // the late press on the second adds to it.
    EXPECT_EQ(store->stats().deniedFromBar, 1);
}

TEST_F(NotifierTest, AClickOpensTheTerminalAndLeavesTheRequestHeld) {
    FakeReply reply = ask("s");
    // The default action is the click on the body. It passes the session id to the open handler
    // and does not decide the request.
    ASSERT_TRUE(center->respond(heldID().uuidString(), Notifications::defaultAction));
    EXPECT_EQ(opened, (std::vector<std::optional<std::string>>{"s"}));
    EXPECT_FALSE(reply.answered());
    EXPECT_EQ(store->pending().size(), 1u);

    // A notification without a session id still reaches the handler, with none.
    realNotifier->handle({"x", {}, Notifications::defaultAction});
    EXPECT_EQ(opened.back(), std::nullopt);
}

TEST_F(NotifierTest, ResponsesThatAnswerNothing) {
    FakeReply reply = ask("s");
    const std::string id = heldID().uuidString();
    // The request is held during all five responses, so one that was accepted by mistake would
    // show up as an answer. An id has to be present and in the plain form that uuidString() gives,
    // and the action has to be one of the two button identifiers.
    const NotificationResponse responses[] = {
        {id, {{"sessionID", "s"}}, Notifier::allowAction},                               // no request id
        {id, {{"requestID", "not-a-uuid"}, {"sessionID", "s"}}, Notifier::allowAction},  // malformed
        {id, {{"requestID", "{" + id + "}"}, {"sessionID", "s"}}, Notifier::denyAction}, // braces
        {id, {{"requestID", id}, {"sessionID", "s"}}, "com.apple.UNNotificationDismissActionIdentifier"},
        {id, {{"requestID", id}, {"sessionID", "s"}}, "allow"}, // the bus key is not an action
    };
    for (const auto& response : responses)
        realNotifier->handle(response);
    EXPECT_FALSE(reply.answered());
    EXPECT_TRUE(opened.empty());

    // Once the store is gone, Allow does nothing and nothing breaks.
    store.reset();
    // The notifier does not keep the store alive: its pointer becomes null when the store goes.
    EXPECT_EQ(realNotifier->store(), nullptr);
    realNotifier->handle({id, {{"requestID", id}}, Notifier::allowAction});
    EXPECT_FALSE(reply.answered());

    // A notifier that is gone takes no more responses.
    realNotifier.reset();
    // The centre outlives the notifier here, so a handler left behind would call into a destroyed
    // object.
    EXPECT_FALSE(center->hasResponseHandler());
}

TEST_F(NotifierTest, WithoutAServiceNothingIsShownAndNothingFails) {
    center->serviceAvailable = false;
    FakeReply reply = ask("s");
    EXPECT_TRUE(center->shown().empty());
    // There is no notification to press, but the request itself is still held and can be answered
    // in the application.
    EXPECT_FALSE(center->respond(heldID().uuidString(), Notifier::allowAction));
    store->resolve(heldID(), SessionStore::Choice::allow, Source::island, true);
    EXPECT_EQ(reply.body(), allowAnswer());
}

TEST(FreedesktopMarkup, EscapesWhatAServiceWouldRender) {
    EXPECT_EQ(FreedesktopNotifications::escapedMarkup("a <b>&</b> c > d").toStdString(),
              "a &lt;b&gt;&amp;&lt;/b&gt; c &gt; d");
    // An ampersand is escaped even where it seems to start an entity. The text "&amp;" typed in a
    // command is then shown as those five characters and not as a single "&".
    EXPECT_EQ(FreedesktopNotifications::escapedMarkup("&amp;").toStdString(), "&amp;amp;");
}

// The notifier over a real bus daemon, with a test notification service on it.
class NotifierOnBus : public StoreTest {
protected:
    std::unique_ptr<PrivateBus> bus;
    std::shared_ptr<FreedesktopNotifications> desktop;
    std::shared_ptr<Notifier> realNotifier;
    QString applicationName; // our unique name on the bus

    void SetUp() override {
        StoreTest::SetUp();
        bus = std::make_unique<PrivateBus>();
        // Skipping here leaves out the test body, but TearDown still runs, with the notifier and
        // the desktop object still null.
        if (bus->address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    }
    void TearDown() override {
        // Users go before what they use: the notifier, the store, the bus client, and last the
        // daemon that carries the connections.
        realNotifier.reset();
        store.reset();
        desktop.reset();
        StoreTest::TearDown();
        bus.reset();
    }

    // The application's side: call once the service is (or is not) there.
    void connectApplication() {
        // The application gets a connection of its own, so that the service and the forger are
        // separate peers with other unique names.
        auto connection = bus->connect("application");
        applicationName = connection.baseService();
        desktop = std::make_shared<FreedesktopNotifications>(connection);
        realNotifier = std::make_shared<Notifier>(desktop, clock);
        realNotifier->setStore(store.get());
        store->setNotifier(realNotifier);
        realNotifier->setUp();
    }
};

TEST_F(NotifierOnBus, AllowPressedOnTheServiceAnswersTheAgent) {
    // The service has to own its name before the application connects, so that an owner is found
    // at once.
    FakeNotificationService service(bus->connect("service"));
    ASSERT_TRUE(service.registered());
    connectApplication();
    ASSERT_FALSE(desktop->serviceOwner().isEmpty());

    FakeReply reply = ask("s", "Bash", "echo <b>hi</b> & bye");
    // The post is answered over the bus, so the loop has to turn before the notification counts as
    // shown.
    ASSERT_TRUE(waitUntil([&] { return desktop->shownCount() == 1; }));
    ASSERT_EQ(service.notified().size(), 1u);
    const auto& shown = service.notified().front();
    EXPECT_EQ(shown.appName, "Quillmet");
    EXPECT_EQ(shown.summary, "s · Bash");
    // The list alternates keys and labels. The key "default" is the click on the body and has an
    // empty label, as no button shows it.
    EXPECT_EQ(shown.actions, (QStringList{"default", "", "allow", "Allow", "block", "Block"}));
    // Urgency 2 is critical in the freedesktop specification, and resident asks the service to
    // keep the notification after an action. Both belong to permission requests; an input
    // notification has urgency 1 and no resident hint.
    EXPECT_EQ(shown.hints.value("urgency").toInt(), 2);
    EXPECT_TRUE(shown.hints.value("resident").toBool());
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "quillmet");
    // The service renders markup: the agent's command is shown as text.
    EXPECT_TRUE(shown.body.contains("echo &lt;b&gt;hi&lt;/b&gt; &amp; bye")) << shown.body.toStdString();
    EXPECT_FALSE(shown.body.contains("<b>hi"));

    // Only the service itself is heard, and only for what we posted.
    auto rogue = bus->connect("rogue");
    // Three signals that must be ignored: the right id from a foreign sender, first without a
    // destination and then addressed to the application itself, and an unknown id from the real
    // service.
    FakeNotificationService::forgeAction(rogue, shown.id, "allow");
    FakeNotificationService::forgeAction(rogue, shown.id, "allow", applicationName);
    service.emitAction(shown.id + 100, "allow");
    settle();
    EXPECT_FALSE(reply.answered());

    service.invoke(shown.id, "allow");
    ASSERT_TRUE(waitUntil([&] { return reply.answered(); }));
    EXPECT_EQ(reply.body(), allowAnswer());
    ASSERT_EQ(decisionEntries().size(), 1u);
    EXPECT_EQ(decisionEntries().front().source, Source::notification);
    // Answered: the notification is withdrawn from the service.
    ASSERT_TRUE(waitUntil([&] { return service.shown().empty(); }));
    // One close request in all, with the id the service had given out.
    EXPECT_EQ(service.closeRequests(), (std::vector<uint>{shown.id}));

    // A late press changes nothing.
    service.emitAction(shown.id, "block");
    settle();
    EXPECT_EQ(reply.answers->size(), 1u);
    EXPECT_EQ(decisionEntries().size(), 1u);
}

TEST_F(NotifierOnBus, InputReplacesAndPlainServicesGetPlainText) {
    FakeNotificationService service(bus->connect("service"), /*bodyMarkup=*/false);
    ASSERT_TRUE(service.registered());
    connectApplication();
    AgentSession session = sessionNamed("s");
    realNotifier->notifyInput(session, "a < b");
    // Each post is waited for before the next, so that the second can refer to the first.
    ASSERT_TRUE(waitUntil([&] { return service.notified().size() == 1; }));
    realNotifier->notifyInput(session, "second");
    ASSERT_TRUE(waitUntil([&] { return service.notified().size() == 2; }));
    // A service without markup support gets the subtitle and the message as two lines, and "<"
    // stays unescaped, since "&lt;" would be shown literally.
    EXPECT_EQ(service.notified()[0].body, "Claude Code is waiting for your reply\na < b");
    // Zero asks for a new notification. The second post carries the id of the first and takes its
    // place, which leaves one on screen.
    EXPECT_EQ(service.notified()[0].replaces, 0u);
    EXPECT_EQ(service.notified()[1].replaces, service.notified()[0].id);
    EXPECT_EQ(service.shown().size(), 1u);
    EXPECT_EQ(service.notified()[0].hints.value("urgency").toInt(), 1);
    EXPECT_FALSE(service.notified()[0].hints.contains("resident"));
}

TEST_F(NotifierOnBus, AClickOnTheBodyOpensTheSession) {
    FakeNotificationService service(bus->connect("service"));
    ASSERT_TRUE(service.registered());
    connectApplication();
    std::vector<std::optional<std::string>> opened;
    realNotifier->setOnOpen([&](const std::optional<std::string>& id) { opened.push_back(id); });
    FakeReply reply = ask("s");
    ASSERT_TRUE(waitUntil([&] { return desktop->shownCount() == 1; }));
    service.invoke(service.notified().front().id, "default");
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front(), std::optional<std::string>("s"));
    EXPECT_FALSE(reply.answered());
    // Resident: the buttons stay to be pressed.
    EXPECT_EQ(service.shown().size(), 1u);
}

TEST_F(NotifierOnBus, WithoutAServiceNothingIsPostedAndNothingFails) {
    // No service owns the name yet. Connecting, posting and answering in the application all have
    // to work regardless.
    connectApplication();
    EXPECT_FALSE(desktop->serviceAvailable());
    FakeReply reply = ask("s");
    realNotifier->notifyInput(sessionNamed("s"), std::nullopt);
    settle();
    EXPECT_EQ(desktop->shownCount(), 0u);
    store->resolve(store->pending().front().id, SessionStore::Choice::allow, Source::island, true);
    EXPECT_EQ(reply.body(), allowAnswer());

    // A service that starts later is used from then on.
    FakeNotificationService service(bus->connect("service"));
    ASSERT_TRUE(service.registered());
    // The application learns of the new service from a bus signal, so posting has to wait until
    // the loop has delivered it.
    ASSERT_TRUE(waitUntil([&] { return desktop->serviceAvailable(); }));
    realNotifier->notifyDone(sessionNamed("s"));
    ASSERT_TRUE(waitUntil([&] { return service.notified().size() == 1; }));
    // A finished turn is notified without sound, which travels over the bus as this hint.
    EXPECT_TRUE(service.notified().front().hints.value("suppress-sound").toBool());
}

TEST_F(NotifierOnBus, WithdrawnBeforeTheServiceAnswered) {
    FakeNotificationService service(bus->connect("service"));
    ASSERT_TRUE(service.registered());
    connectApplication();
    // Let the capabilities arrive, so the next post goes straight out.
    settle(200);
    FakeReply reply = ask("s");
    // No wait stands between the post and the answer, so the reply with the service's id can still
    // be on its way. The notification can be closed only by that id, so the withdrawal has to be
    // remembered until it arrives.
    store->resolve(store->pending().front().id, SessionStore::Choice::terminal, Source::island, true);
    ASSERT_TRUE(waitUntil([&] { return !service.closeRequests().empty(); }));
    EXPECT_TRUE(service.shown().empty());
    EXPECT_EQ(desktop->shownCount(), 0u);
}

} // namespace
} // namespace quillmet::test
