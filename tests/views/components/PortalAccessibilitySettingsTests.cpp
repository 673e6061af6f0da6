#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "AccessibilityQml.h"
#include "FakeNotificationService.h"
#include "FakeSettingsPortal.h"
#include "PortalAccessibilitySettings.h"

namespace quillmet {
namespace {

const QString gnome = QStringLiteral("org.gnome.desktop.interface");
const QString animations = QStringLiteral("enable-animations");

// Nothing in this process has named the D-Bus variant type before the
// settings subscribe: the order a running application meets them in.
TEST(PortalAccessibility, ReducedMotionIsReadAtStartThenFollowedLive) {
    test::PrivateBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    test::FakeSettingsPortal portal(bus.connect("portal"));
    ASSERT_TRUE(portal.registered());
    portal.set(gnome, animations, false);

    PortalAccessibilitySettings settings(bus.connect("application"));
    AccessibilityQml qml;
    qml.setSettings(&settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.reduceMotion(); }, 5000));
    EXPECT_TRUE(qml.reduceMotion());

    QSignalSpy changes(&qml, &AccessibilityQml::changed);
    portal.change(gnome, animations, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings.reduceMotion(); }, 5000));
    EXPECT_FALSE(qml.reduceMotion());
    // Another key, another group or a value that is not a switch changes nothing;
    // the change after them shows they were all seen first.
    portal.change(gnome, QStringLiteral("color-scheme"), false);
    portal.change(QStringLiteral("org.freedesktop.appearance"), animations, false);
    portal.change(gnome, animations, QStringLiteral("off"));
    portal.change(gnome, animations, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.reduceMotion(); }, 5000));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(settings.reduceTransparency());
}

} // namespace
} // namespace quillmet
