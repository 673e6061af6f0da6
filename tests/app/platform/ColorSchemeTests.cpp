/*
 * Checks how the desktop's light or dark preference is decoded, weighed against the palette and
 * followed over D-Bus. The first test needs no bus; the others share a fixture that starts a
 * private bus, puts a fake settings portal on it and connects a ColorSchemePortal as a separate
 * client. Replies and signals reach that client through the Qt event loop, so the tests run the
 * loop until the preference shows the expected value. Where nothing should happen, a later change
 * that must show, or a short pause, marks the moment to look.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>

#include "FakeNotificationService.h"
#include "FakeSettingsPortal.h"
#include "platform/ColorSchemeMemory.h"
#include "platform/ColorSchemePortal.h"

namespace quillmet {
namespace {

using test::FakeSettingsPortal;
using test::PrivateBus;
using Preference = ColorScheme::Preference;

// Tests the condition before the clock, so one that already holds returns true without an event
// being processed. Otherwise it runs the event loop in this thread, which is what delivers bus
// replies and signals to the objects under test. False means the condition was still unmet after
// `ms` milliseconds.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // With AllEvents the call above returns at once when nothing is pending; the pause keeps
        // the loop from spinning.
        QThread::msleep(1);
    }
    return true;
}

TEST(ColorScheme, ValuesAndTheDecision) {
    EXPECT_EQ(ColorScheme::fromValue(0), Preference::noPreference);
    EXPECT_EQ(ColorScheme::fromValue(1), Preference::dark);
    EXPECT_EQ(ColorScheme::fromValue(2), Preference::light);
    EXPECT_EQ(ColorScheme::fromValue(3), Preference::noPreference);
    EXPECT_EQ(ColorScheme::fromValue(-1), Preference::noPreference);

    // An absent preference and noPreference are different inputs: with a dark palette the first
    // gives dark, the second light.
    const struct {
        std::optional<Preference> preference;
        bool paletteDark;
        bool dark;
    } cases[] = {
        {Preference::dark, false, true},
        {Preference::light, true, false},
        {Preference::noPreference, true, false}, // no preference is light, whatever the palette
        {std::nullopt, true, true},
        {std::nullopt, false, false}, // no portal: the palette
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorScheme::isDark(c.preference, c.paletteDark), c.dark)
            << (c.preference ? static_cast<int>(*c.preference) : -1) << " " << c.paletteDark;

    ColorSchemeMemory memory;
    int changes = 0;
    QObject::connect(&memory, &ColorScheme::changed, [&] { ++changes; });
    memory.setPreference(Preference::dark);
    // Setting the value already held must not emit `changed`, hence one change for two calls.
    memory.setPreference(Preference::dark);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(memory.preference(), Preference::dark);
}

class ColorSchemeOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        bus = std::make_unique<PrivateBus>();
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, with
        // `portal` and `scheme` null.
        if (bus->address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    }
    void TearDown() override {
        // Both clients go before the bus they are connected to.
        scheme.reset();
        portal.reset();
        bus.reset();
    }
    // Without a `value` the portal runs but holds no color scheme. An ASSERT that fails here ends
    // just this helper, not the test that called it.
    void startPortal(bool readOne, std::optional<uint> value) {
        portal = std::make_unique<FakeSettingsPortal>(bus->connect("portal"), readOne);
        ASSERT_TRUE(portal->registered());
        if (value) portal->set(appearance, key, QVariant::fromValue(*value));
    }

    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    const QString key = QStringLiteral("color-scheme");
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeSettingsPortal> portal;
    std::unique_ptr<ColorSchemePortal> scheme;
};

TEST_F(ColorSchemeOnBus, ReadsAtStartThenFollowsChanges) {
    startPortal(true, 1u);
    scheme = std::make_unique<ColorSchemePortal>(bus->connect("application"));
    ASSERT_TRUE(waitUntil([&] { return scheme->preference().has_value(); }));
    EXPECT_EQ(scheme->preference(), Preference::dark);

    int changes = 0;
    // Connected after the first read, so that read is not counted: 2 gives light, then 0 gives no
    // preference, two changes in all.
    QObject::connect(scheme.get(), &ColorScheme::changed, [&] { ++changes; });
    portal->change(appearance, key, QVariant::fromValue(2u));
    ASSERT_TRUE(waitUntil([&] { return scheme->preference() == Preference::light; }));
    // Another setting, or another namespace's key of the same name, changes nothing.
    portal->change(QStringLiteral("org.gnome.desktop.interface"), key, QVariant::fromValue(1u));
    portal->change(appearance, QStringLiteral("accent-color"), QVariant::fromValue(1u));
    // Signals from one sender arrive in order, so once this change shows, the two before it have
    // been handled.
    portal->change(appearance, key, QVariant::fromValue(0u));
    ASSERT_TRUE(waitUntil([&] { return scheme->preference() == Preference::noPreference; }));
    EXPECT_EQ(changes, 2);
}

TEST_F(ColorSchemeOnBus, OnlyThePortalsOwnSignalCounts) {
    startPortal(true, 2u);
    scheme = std::make_unique<ColorSchemePortal>(bus->connect("application"));
    ASSERT_TRUE(waitUntil([&] { return scheme->preference() == Preference::light; }));
    // Another client of the bus sends the same signal on the same path.
    QDBusConnection stranger = bus->connect("stranger");
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    // The inner QDBusVariant makes the third argument a D-Bus variant, as the signal's signature
    // requires; a bare uint would give another signature and the test would no longer turn on the
    // sender.
    forged << appearance << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)));
    ASSERT_TRUE(stranger.send(forged));
    // The portal's own change after it: once it is seen, the forged one had its turn.
    portal->change(appearance, QStringLiteral("accent-color"), QVariant::fromValue(1u));
    portal->change(appearance, key, QVariant::fromValue(0u));
    ASSERT_TRUE(waitUntil([&] { return scheme->preference() == Preference::noPreference; }));
    int changes = 0;
    QObject::connect(scheme.get(), &ColorScheme::changed, [&] { ++changes; });
    ASSERT_TRUE(stranger.send(forged));
    portal->change(QStringLiteral("org.gnome.desktop.interface"), key, QVariant::fromValue(1u));
    // There is no change to wait for here, so a fixed pause gives the signals time to arrive
    // before the loop handles them.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(scheme->preference(), Preference::noPreference);
    EXPECT_EQ(changes, 0);
}

TEST_F(ColorSchemeOnBus, AnOlderPortalIsAskedWithRead) {
    startPortal(false, 2u);
    scheme = std::make_unique<ColorSchemePortal>(bus->connect("application"));
    ASSERT_TRUE(waitUntil([&] { return scheme->preference().has_value(); }));
    EXPECT_EQ(scheme->preference(), Preference::light);
    EXPECT_EQ(portal->reads(), 1); // ReadOne was refused without counting
}

TEST_F(ColorSchemeOnBus, NoPortalOrNoSettingLeavesNoPreference) {
    scheme = std::make_unique<ColorSchemePortal>(bus->connect("application"));
    // A portal that knows nothing of the key: still none once it answered.
    startPortal(true, std::nullopt);
    auto second = std::make_unique<ColorSchemePortal>(bus->connect("second"));
    ASSERT_TRUE(waitUntil([&] { return portal->reads() == 1; }));
    // The count shows that the portal was asked, not that the client has handled the reply; the
    // pause between two passes leaves time for that.
    QCoreApplication::processEvents();
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(scheme->preference(), std::nullopt);
    EXPECT_EQ(second->preference(), std::nullopt);

    // The portal appears later and announces a scheme: it is followed.
    portal->change(appearance, key, QVariant::fromValue(1u));
    ASSERT_TRUE(waitUntil([&] { return scheme->preference() == Preference::dark; }));
    EXPECT_EQ(second->preference(), Preference::dark);
}

} // namespace
} // namespace quillmet
