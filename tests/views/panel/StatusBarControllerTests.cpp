#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>

#include <string>
#include <vector>

#include "AppModel.h"
#include "SessionStore.h"
#include "StatusBarController.h"
#include "TempDir.h"
#include "platform/ManualClock.h"
#include "platform/NotificationsMemory.h"
#include "platform/UserDefaults.h"

namespace quillmet {
namespace {

// ---------------------------------------------------------------- Placement

TEST(StatusBarPlacement, UnderTheIconInsideTheScreen) {
    // The area ends at y = 900, which decides whether a panel fits below its icon.
    const QRectF screen(0, 32, 1440, 868); // usable area under a 32 px top bar
    // For the first case, the icon's centre is 700 + 12 = 712, less half the panel's width of 204,
    // so x = 508. The icon ends at 28 and the panel overlaps it by 4, so y = 24.
    const QSizeF panel(408, 500);
    // The low trays show the flip. Below the icon at 872 the panel would run past 900, so it ends
    // 4 under the icon's top: 872 + 4 - 500 = 376. In the 400 high area the same sum is 304 - 500
    // = -196, which is raised to the area's top at 0.
    const struct {
        const char* what;
        QRectF anchor;
        QRectF visible;
        QPoint origin;
    } cases[] = {
        {"centred under the icon", {700, 4, 24, 24}, screen, {508, 24}},
        {"near the right edge", {1410, 4, 24, 24}, screen, {1440 - 408 - 6, 24}},
        {"near the left edge", {2, 4, 24, 24}, screen, {6, 24}},
        {"a pointer, no icon", {QPointF(900, 10), QSizeF(0, 0)}, screen, {696, 6}},
        {"a tray at the bottom: above it", {700, 872, 24, 24}, screen, {508, 872 + 4 - 500}},
        {"a tall panel above a low tray stays on screen", {700, 300, 24, 24}, {0, 0, 1440, 400}, {508, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusBarController::panelOrigin(c.anchor, c.visible, panel), c.origin) << c.what;
}

// On the 400 wide screen the centred x of 110 - 204 = -94 lies past both margins. The left one
// would give 6 and the right one -14, so the right limit has to be applied last.
TEST(StatusBarPlacement, NarrowScreensRoundingAndNoScreen) {
    // Narrower than the panel and its margins: the right-hand margin wins.
    EXPECT_EQ(StatusBarController::panelOrigin({100, 0, 20, 20}, {0, 0, 400, 800}, {408, 300}).x(),
              400 - 408 - 6);
    // Halves go away from zero, on both sides of it.
    EXPECT_EQ(StatusBarController::panelOrigin({500, 0, 1, 20.5}, {0, 0, 1440, 900}, {400, 300}),
              QPoint(301, 17));
    // -30 + 25.5 - 4 = -8.5, which becomes -9; rounding halves upwards would give -8.
    EXPECT_EQ(StatusBarController::panelOrigin({500, -30, 1, 25.5}, {0, 0, 1440, 900}, {400, 300}).y(), -9);
    // No screen at all: the zero rectangle pushes the panel left.
    EXPECT_EQ(StatusBarController::panelOrigin({700, 0, 24, 24}, QRectF(), {408, 300}), QPoint(-414, 20));
    // Without a tray: the top right of the usable area.
    EXPECT_EQ(StatusBarController::topRightOrigin({0, 32, 1440, 868}, {408, 300}), QPoint(1026, 38));
}

// With no icon rectangle, the bar is worked out as the part of the screen that the usable area
// leaves out. The panel is centred on the pointer along the bar and set against the bar's inner
// edge.
TEST(StatusBarPlacement, ATrayWithoutGeometryHangsFromItsBar) {
    using Area = StatusBarController::ScreenArea;
    const QRectF screen(0, 0, 1366, 768);
    const QSizeF panel(384, 500);
    const struct {
        const char* what;
        // Each pair holds the full screen first and its usable area second. Equal rectangles mean
        // that the screen has no bar.
        std::vector<Area> screens;
        // For the top bar, 1200 - 192 = 1008 would pass the right margin, so x becomes 976. For
        // the left bar, 700 - 250 = 450 would run off the bottom, so y becomes 768 - 500 - 6 =
        // 262.
        QPointF pointer;
        QPoint origin;
    } cases[] = {
        {"a top bar: under it, at the pointer, 6 inside the right edge",
         {{screen, {0, 28, 1366, 740}}},
         {1200, 14},
         {1366 - 384 - 6, 28}},
        {"a bottom panel: on it, at the pointer", {{screen, {0, 0, 1366, 728}}}, {600, 750}, {408, 228}},
        {"a side panel on the left: beside it, at the pointer's height, kept on screen",
         {{screen, {48, 0, 1318, 768}}},
         {20, 700},
         {48, 768 - 500 - 6}},
        {"a side panel on the right", {{screen, {0, 0, 1318, 768}}}, {1340, 300}, {1318 - 384, 50}},
        {"no bar at all: the top right", {{screen, screen}}, {700, 300}, {1366 - 384 - 6, 6}},
        {"two screens: the bar of the one under the pointer",
         {{screen, screen}, {{1366, 0, 1280, 720}, {1366, 32, 1280, 688}}},
         {2500, 10},
         {1366 + 1280 - 384 - 6, 32}},
        {"bars at the top and the bottom: the one nearer the pointer",
         {{screen, {0, 28, 1366, 700}}},
         {100, 740},
         {6, 728 - 500}},
        {"a pointer below the bar: the panel starts under it, not over it",
         {{screen, {0, 28, 1366, 740}}},
         {700, 100},
         {508, 101}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusBarController::pointerOrigin(c.pointer, c.screens, panel), c.origin) << c.what;

    // No screen known: the top right of nothing, as without a tray.
    EXPECT_EQ(StatusBarController::pointerOrigin({10, 10}, {}, panel), QPoint(-390, 6));
}

TEST(StatusBarPlacement, ThePanelIsBoundedByTheScreen) {
    // A margin of 6 above and below is taken off: 740 - 12 = 728. An empty area gives 0, not -12.
    EXPECT_EQ(StatusBarController::maximumHeight({0, 28, 1366, 740}), 728);
    EXPECT_EQ(StatusBarController::maximumHeight({0, 0, 1280, 720}), 708);
    EXPECT_EQ(StatusBarController::maximumHeight(QRectF()), 0);
}

// ---------------------------------------------------------------- Icon and tooltip

TEST(StatusBarIcon, TooltipAndBadge) {
    EXPECT_EQ(StatusBarController::tooltip(0), "Quillmet");
    EXPECT_EQ(StatusBarController::tooltip(-2), "Quillmet");
    EXPECT_EQ(StatusBarController::tooltip(3), QString::fromUtf8("Quillmet · 3 en attente"));
    EXPECT_EQ(StatusBarController::badge(0), "");
    EXPECT_EQ(StatusBarController::badge(7), "7");
    EXPECT_EQ(StatusBarController::badge(42), "42");
    EXPECT_EQ(StatusBarController::badge(120), "99+");
}

int orangePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The limits are strict and leave out blended edge pixels, so the count is lower than
            // the area the eye sees as orange.
            if (pixel.alpha() > 200 && pixel.red() > 200 && pixel.green() > 120 && pixel.green() < 190 &&
                pixel.blue() < 80)
                ++count;
        }
    }
    return count;
}

TEST(StatusBarIcon, TheWaitingCountIsDrawnIntoTheIcon) {
    const std::vector<AgentState> states{AgentState::waitingPermission};
    // The two images differ only in the waiting count. With no orange in the quiet one, the orange
    // in the other can only come from the badge.
    const QImage quiet = StatusBarController::iconImage(states, true, 0, 32);
    const QImage waiting = StatusBarController::iconImage(states, true, 2, 32);
    // Stops the test on a wrong size.
    ASSERT_EQ(waiting.size(), QSize(32, 32));
    EXPECT_EQ(orangePixels(quiet), 0);
    EXPECT_GT(orangePixels(waiting), 40);
    // The glyph is light on a dark tile, so it reads on any panel.
    EXPECT_GT(qGray(quiet.pixel(16, 16)), 200); // the waiting bar, full height
    // This point lies on the tile but beside the bar, while the corner checked next is outside the
    // tile and fully transparent.
    EXPECT_LT(qGray(quiet.pixel(6, 7)), 60);
    EXPECT_EQ(qAlpha(quiet.pixel(0, 0)), 0);
    for (int size : StatusBarController::iconSizes)
        EXPECT_FALSE(StatusBarController::icon(states, true, 1).pixmap(size).isNull());
}

// Icons that look the same are one key: bars of one height, and no bars at
// all without sessions; the badge's text counts, not the number behind it.
TEST(StatusBarIcon, KeysOfIconsDrawnAlikeAreEqual) {
    using Key = StatusBarController::IconKey;
    const auto key = [](std::vector<AgentState> states, bool hasSessions, int waiting) {
        return StatusBarController::iconKey(std::move(states), hasSessions, waiting);
    };
    const AgentState permission = AgentState::waitingPermission, input = AgentState::waitingInput,
                     working = AgentState::working, idle = AgentState::idle, done = AgentState::done;
    const struct {
        Key a, b;
        bool equal;
    } cases[] = {
        {key({permission, idle}, true, 1), key({input, done}, true, 1), true},
        {key({working}, true, 0), key({idle}, true, 0), false},
        {key({working}, true, 0), key({working, working}, true, 0), false},
        {key({working}, false, 0), key({}, false, 0), true},
        {key({}, true, 0), key({}, false, 0), false},
        {key({working}, true, 2), key({working}, true, 3), false},
        {key({working}, true, 120), key({working}, true, 450), true},
        {key({working}, true, 0), key({working}, true, -1), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.badge.toStdString() << " " << c.b.badge.toStdString();

    // Each icon is drawn once while it is one of the latest shown.
    StatusBarController::IconCache cache;
    const QIcon& first = cache.icon(key({working}, true, 0));
    const qint64 firstKey = first.cacheKey();
    EXPECT_EQ(cache.icon(key({working}, true, 0)).cacheKey(), firstKey);
    EXPECT_EQ(cache.drawings(), 1);
    for (int waiting = 1; waiting <= int(StatusBarController::IconCache::capacity); ++waiting)
        cache.icon(key({working}, true, waiting));
    EXPECT_EQ(cache.drawings(), 1 + int(StatusBarController::IconCache::capacity));
    cache.icon(key({working}, true, 0)); // pushed out by the others meanwhile
    EXPECT_EQ(cache.drawings(), 2 + int(StatusBarController::IconCache::capacity));
    for (int size : StatusBarController::iconSizes)
        EXPECT_EQ(cache.icon(key({working}, true, 0)).pixmap(size).size(), QSize(size, size));
}

// The tray's icon is set again only when what it shows changes, and an icon
// shown before is not drawn again.
TEST(StatusBarIcon, TheTrayIconChangesOnlyWithWhatItShows) {
    test::TempDir home;
    AppModel::Environment environment;
    environment.home = home.path();
    environment.port = 0;
    environment.session.clock = std::make_shared<ManualClock>();
    environment.session.defaults = UserDefaults::inMemory();
    environment.session.journalPath = home / "journal.jsonl";
    environment.session.processHasEnded = [](int32_t) { return false; };
    environment.usage.clock = environment.session.clock;
    environment.usage.defaults = environment.session.defaults;
    environment.usage.fetch = [](UsageProvider) -> UsageSnapshot { throw UsageError::unreadable(); };
    environment.usage.cursorInstalled = [] { return false; };
    environment.notifications = std::make_shared<MemoryNotifications>();
    environment.focus = [](const AgentSession&) {};
    AppModel model(std::move(environment));
    StatusBarController controller(model);
    controller.closePanel();

    const auto send = [&](const std::string& name, nlohmann::json payload) {
        payload["session_id"] = "a";
        model.store().handle(HookEvent(name, payload), std::make_shared<HookReply>([](std::string) {}));
        QCoreApplication::processEvents();
    };
    const auto shown = [&] { return controller.statusItem().icon().cacheKey(); };
    struct Step {
        const char* name;
        nlohmann::json payload;
        bool newIcon;
        int drawings;
        const char* tooltip;
    };
    const Step steps[] = {
        {"SessionStart", {}, true, 2, "Quillmet"}, // an idle bar instead of the check mark
        {"PreToolUse", {}, true, 3, "Quillmet"},   // a working bar
        {"PostToolUse", {{"tool_name", "Bash"}}, false, 3, "Quillmet"},
        {"UserPromptSubmit", {{"prompt", "go"}}, false, 3, "Quillmet"},
        {"Notification", {{"notification_type", "permission_prompt"}}, true, 4, "Quillmet · 1 en attente"},
        // Waiting for input: the same full bar and the same count.
        {"Notification", {{"notification_type", "idle_prompt"}}, false, 4, "Quillmet · 1 en attente"},
        {"PreToolUse", {}, true, 4, "Quillmet"}, // back to the working bar, drawn before
    };
    EXPECT_EQ(controller.icons().drawings(), 1);
    qint64 before = shown();
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.name) + " " + step.payload.dump());
        send(step.name, step.payload);
        EXPECT_EQ(shown() != before, step.newIcon);
        EXPECT_EQ(controller.icons().drawings(), step.drawings);
        EXPECT_EQ(controller.statusItem().toolTip(), QString::fromUtf8(step.tooltip));
        before = shown();
    }
}

} // namespace
} // namespace quillmet
