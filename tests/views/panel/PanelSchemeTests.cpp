/*
 * Loads the panel's QML over a grey backdrop and checks that its theme, its `dark` property and
 * the pixels it paints agree with a colour scheme. The scheme is connected to the engine's theme
 * before the QML is loaded, and the store is handed to the root afterwards. One test drives the
 * scheme through a fake portal on a private bus, so changes have to be waited for; the other sets
 * the preference in process and reads the result at once.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QTest>

#include <memory>

#include "FakeNotificationService.h"
#include "FakeSettingsPortal.h"
#include "QuickScene.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "ThemeQml.h"
#include "ViewsModule.h"
#include "platform/ColorSchemeMemory.h"
#include "platform/ColorSchemePortal.h"
#include "platform/ManualClock.h"
#include "platform/UserDefaults.h"

namespace quillmet {
namespace {

// The panel over a mid-grey desktop, its Theme following a colour scheme.
class PanelScheme : public ::testing::Test {
protected:
    PanelScheme() {
        SessionStore::Environment environment;
        environment.clock = std::make_shared<ManualClock>();
        environment.defaults = UserDefaults::inMemory();
        environment.journalPath = folder / "journal.jsonl";
        environment.processHasEnded = [](int32_t) { return false; };
        store = std::make_unique<SessionStore>(environment);
        store->setHooksInstalled(true);
    }

    // Returns null when the QML does not load, so callers assert the result and print view.errors.
    QQuickItem* load(ColorScheme& scheme) {
        ViewsModule::theme(view.engine())->follow(&scheme);
        QQuickItem* root = view.load("import QtQuick\nimport Quillmet.Views\nMenuContentView {}\n",
                                     {384, 700}, QColor(128, 128, 128));
        if (root != nullptr) root->setProperty("store", QVariant::fromValue<QObject*>(store.get()));
        QTest::qWait(100);
        return root;
    }
    // The header tile's fill, beside its logo.
    int headerLightness() {
        QQuickItem* header = view.find("headerTile");
        const QPointF inside = header->mapToScene({header->width() / 2, 6});
        const QImage image = view.grab();
        // The grab is in device pixels while the point is in scene units: at a ratio of 2, scene
        // point (100, 20) is pixel (200, 40).
        const double ratio = image.devicePixelRatio();
        return QColor(image.pixel(int(inside.x() * ratio), int(inside.y() * ratio))).lightness();
    }

    // Members are destroyed in reverse order: the scene goes before the store its root points to,
    // and the store before the folder of its journal.
    test::TempDir folder;
    std::unique_ptr<SessionStore> store;
    test::QuickScene view;
};

TEST_F(PanelScheme, FollowsThePortalLiveWhileShown) {
    test::PrivateBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    test::FakeSettingsPortal portal(bus.connect("portal"));
    ASSERT_TRUE(portal.registered());
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    const QString key = QStringLiteral("color-scheme");
    // Set before the scheme connects, so light (2) is the starting value and not a change.
    portal.set(appearance, key, QVariant::fromValue(2u));
    ColorSchemePortal scheme(bus.connect("application"));

    QQuickItem* root = load(scheme);
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    ThemeQml* theme = ViewsModule::theme(view.engine());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference().has_value(); }, 5000));
    EXPECT_FALSE(theme->dark());
    EXPECT_FALSE(root->property("dark").toBool());
    QTest::qWait(300);
    // The backdrop's lightness is 128, so a tile that was not painted would fail both this check
    // and the dark one below.
    EXPECT_GT(headerLightness(), 200);
    view.save(view.grab(), "panel-scheme-light");

    // The desktop turns dark while the panel is open.
    portal.change(appearance, key, QVariant::fromValue(1u));
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme->dark(); }, 5000));
    EXPECT_TRUE(root->property("dark").toBool());
    QTest::qWait(300);
    EXPECT_LT(headerLightness(), 90);
    view.save(view.grab(), "panel-scheme-dark");

    // No preference is light.
    portal.change(appearance, key, QVariant::fromValue(0u));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !theme->dark(); }, 5000));
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

TEST_F(PanelScheme, WithoutAPortalThePaletteDecides) {
    ColorSchemeMemory scheme; // nothing answered
    QQuickItem* root = load(scheme);
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    // The palette depends on the machine, so neither result can be written down here.
    EXPECT_EQ(ViewsModule::theme(view.engine())->dark(), ThemeQml::paletteIsDark());
    scheme.setPreference(ColorScheme::Preference::dark);
    EXPECT_TRUE(root->property("dark").toBool());
    scheme.setPreference(ColorScheme::Preference::light);
    EXPECT_FALSE(root->property("dark").toBool());
}

} // namespace
} // namespace quillmet
