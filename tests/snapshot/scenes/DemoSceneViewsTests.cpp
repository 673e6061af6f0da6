#include <gtest/gtest.h>

#include "../support/DemoStores.h"
#include "DemoAway.h"
#include "DemoAwayBackgroundRenderer.h"
#include "DemoClock.h"
#include "DemoData.h"
#include "DemoScene.h"
#include "DemoSceneGlow.h"
#include "DemoSceneStores.h"
#include "DemoSceneTerminal.h"
#include "Error.h"
#include "QuickScene.h"
#include "SessionStore.h"
#include "SnapshotRunHost.h"
#include "TempDir.h"
#include "UsageStore.h"
#include "ViewsModule.h"
#include "platform/ManualClock.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest/QTest>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace quillmet {
namespace {

class DemoSceneViews : public ::testing::Test {
protected:
    test::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<UsageStore> usage;
    // Declared last, so it is destroyed first: its QML context holds plain pointers to the two
    // stores, which must outlive it.
    test::QuickScene scene;

    void SetUp() override {
        store = test::demoSessionStore(clock, defaults, dir / "journal.jsonl");
        usage = test::demoUsageStore(clock, defaults);
        DemoData::seedDemo(*store, true);
        scene.engine().rootContext()->setContextProperty("demoStore", store.get());
        scene.engine().rootContext()->setContextProperty("demoUsage", usage.get());
    }

    // A desktop scene held at film time `t`.
    QQuickItem* desktop(const char* kind, double t, bool dark = false) {
        const QByteArray qml =
            QByteArray("import QtQuick\nimport Quillmet.Snapshot\nDemoDesktop { kind: \"") + kind +
            "\"; live: false; t: " + QByteArray::number(t) + "; dark: " + (dark ? "true" : "false") +
            "; store: demoStore; usage: demoUsage }\n";
        QQuickItem* root = scene.load(qml, QSize(1024, 576));
        EXPECT_TRUE(root) << scene.errors.join("\n").toStdString();
        return root;
    }

    void at(QQuickItem* root, double t) {
        root->setProperty("t", t);
        // Runs the event loop for a moment, so that queued updates reach the items before the test
        // reads them.
        QTest::qWait(20);
    }

    // Answers the pending requests by injecting the same sessions and statistics again with an
    // empty list of requests.
    void emptyPending() {
        std::vector<AgentSession> sessions;
        for (const auto& [id, session] : store->sessions())
            sessions.push_back(session);
        store->injectDemo(sessions, {}, store->stats());
    }
};

TEST_F(DemoSceneViews, StoresGiveTheStatusItemItsStatesAndBadge) {
    DemoSceneStores stores;
    stores.setStore(store.get());
    stores.setUsage(usage.get());
    ASSERT_NE(stores.island(), nullptr);
    EXPECT_FALSE(stores.geometry()->hasNotch());
    EXPECT_TRUE(stores.hasSessions());
    // The seeded store may hold more sessions than the menu bar has room for, hence a limit and
    // not a count.
    EXPECT_LE(stores.iconStates().size(), 4);
    EXPECT_EQ(stores.waitingCount(), store->waitingCount());
    // The badge must follow the same rule as the mock menu bar, so the expected text is taken from
    // there and not written out.
    EXPECT_EQ(stores.badge().toStdString(), MockMenuBar::badge(store->waitingCount()));
    EXPECT_FALSE(stores.pendingEmpty());
    emptyPending();
    EXPECT_TRUE(stores.pendingEmpty());
}

TEST_F(DemoSceneViews, PermissionSceneDrawsTerminalMenuBarIslandAndPointer) {
    QQuickItem* root = desktop("permission", 4.0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->width(), 1024);
    QQuickItem* terminal = scene.find("demoTerminal");
    ASSERT_TRUE(terminal);
    // A layout offset of 0 puts the terminal at x = 192, so the horizontal offset is not counted
    // from the left edge. The vertical offset of 196 is y itself.
    EXPECT_EQ(terminal->x(), 192);
    EXPECT_EQ(terminal->y(), 196);
    EXPECT_EQ(terminal->height(), 330);
    // Pending: the terminal waits.
    EXPECT_FALSE(terminal->property("allowed").toBool());
    QQuickItem* cursor = scene.find("demoCursor");
    ASSERT_TRUE(cursor);
    EXPECT_TRUE(cursor->isVisible());
    const QImage image = scene.grab();
    scene.save(image, "demo-scene-permission-4.0");
    // The menu bar's light band at the top, the terminal's dark body.
    const qreal ratio = image.devicePixelRatio();
    // Points are multiplied by the device pixel ratio, since the image may have more pixels than
    // the window has points.
    EXPECT_GT(qGray(image.pixel(QPoint(600, 13) * ratio)), 150);
    EXPECT_LT(qGray(image.pixel(QPoint(300, 420) * ratio)), 60);

    // Answered after 4.6 s: the push result.
    emptyPending();
    // The scene allows the terminal to go on when no request is pending and the time is past 4.6
    // s. Both hold here.
    at(root, 5.6);
    EXPECT_TRUE(terminal->property("allowed").toBool());
    scene.save(scene.grab(), "demo-scene-permission-5.6");
    at(root, 7.0);
    // The pointer has faded out by 6.9 s.
    EXPECT_EQ(cursor->opacity(), 0);
}

// The arrow's tip (8 left of and 10 above its centre) in `scene`'s coordinates.
QPointF tipOf(QQuickItem* cursor, QQuickItem* scene) {
    // mapToItem applies the item's own transforms on the way, so during a press this is the tip of
    // the shrunken arrow as drawn.
    return cursor->mapToItem(scene, QPointF(cursor->width() / 2 - 8, cursor->height() / 2 - 10));
}

QRectF placeOf(QQuickItem* item, QQuickItem* scene) {
    // Brings items with different parents into one coordinate system, where their places can be
    // compared.
    return item->mapRectToItem(scene, QRectF(0, 0, item->width(), item->height()));
}

TEST_F(DemoSceneViews, PointersPressInsideTheAllowButton) {
    // The permission scene: the request shows from 2.8 s, the press is at 4.75–4.95 s.
    QQuickItem* root = desktop("permission", 3.0);
    ASSERT_TRUE(root);
    QTest::qWait(800); // the island has come in
    // 4.85 s is in the middle of the press, when the arrow is at its smallest and its tip is
    // furthest from the resting place.
    at(root, 4.85);
    QQuickItem* work = scene.find("workDesktop");
    QQuickItem* button = scene.find("allowButton");
    QQuickItem* cursor = scene.find("demoCursor");
    ASSERT_TRUE(work && button && cursor);
    const QRectF allow = placeOf(button, work);
    EXPECT_TRUE(allow.contains(tipOf(cursor, work)))
        << tipOf(cursor, work).x() << "," << tipOf(cursor, work).y() << " outside " << allow.x() << ","
        << allow.y() << " " << allow.width() << "×" << allow.height();
    scene.save(scene.grab(), "demo-scene-permission-press");
    // Answered: the pointer stays where it pressed while it fades.
    const QPointF pressed = cursor->property("press").toPointF();
    EXPECT_TRUE(allow.contains(pressed));
    emptyPending();
    at(root, 5.6);
    EXPECT_EQ(cursor->property("press").toPointF(), pressed);
    EXPECT_EQ(tipOf(cursor, work), pressed); // at rest, unscaled

    // The away film: the request shows from 1.2 s, the press is at 3.45–3.65 s.
    DemoData::seedDemo(*store, true);
    QQuickItem* away = desktop("away", 2.0);
    ASSERT_TRUE(away);
    QTest::qWait(800);
    at(away, 3.55);
    QQuickItem* stack = scene.find("awayStack");
    // The items are looked up again, because load has put up another scene.
    QQuickItem* awayButton = scene.find("allowButton");
    QQuickItem* awayCursor = scene.find("awayCursor");
    ASSERT_TRUE(stack && awayButton && awayCursor);
    // The arrow sits behind the holder's item property. The tip has to be measured on the arrow,
    // whose size and scale count.
    QQuickItem* arrow = qobject_cast<QQuickItem*>(awayCursor->property("item").value<QObject*>());
    ASSERT_TRUE(arrow);
    const QRectF awayAllow = placeOf(awayButton, stack);
    EXPECT_TRUE(awayAllow.contains(tipOf(arrow, stack)))
        << tipOf(arrow, stack).x() << "," << tipOf(arrow, stack).y() << " outside " << awayAllow.x() << ","
        << awayAllow.y() << " " << awayAllow.width() << "×" << awayAllow.height();
    scene.save(scene.grab(), "demo-away-press");
}

TEST_F(DemoSceneViews, TerminalFadesTheWaitingLineOut) {
    using T = DemoSceneTerminal;
    // left is the time at which the line went away; empty means that it is still wanted.
    struct Case {
        double t, shown;
        std::optional<double> left;
        double opacity;
    };
    // The opacity is 0 at the instant a line appears and still 1 at the instant it leaves, so
    // neither fade starts with a jump. Long after leaving it stays at 0.
    for (const Case& c : {Case{2.8, 2.8, {}, 0}, Case{2.8 + T::fadeIn / 2, 2.8, {}, 0.5}, Case{4, 2.8, {}, 1},
                          Case{5.0, 2.8, 5.0, 1}, Case{5.0 + T::fadeOut / 2, 2.8, 5.0, 0.5},
                          Case{5.0 + T::fadeOut, 2.8, 5.0, 0}, Case{9, 2.8, 5.0, 0}})
        EXPECT_NEAR(T::lineOpacity(c.t, c.shown, c.left), c.opacity, 1e-9) << c.t;

    // Painted: the amber waiting line is still half there just after the answer.
    QQuickItem* root = desktop("permission", 4.5);
    ASSERT_TRUE(root);
    QQuickItem* painter = scene.find("demoTerminalPainter");
    ASSERT_TRUE(painter);
    // Counts amber pixels in the terminal's body, leaving out the margin around the window. A
    // pixel of red 200, green 150 and blue 60 passes, with differences of 140 and 90 to blue; grey
    // text fails whatever its brightness, because its channels are equal.
    const auto amberPixels = [&] {
        const QImage image = scene.grab();
        const QRectF terminal =
            placeOf(painter, root)
                .adjusted(T::windowMargin, T::windowMargin, -T::windowMargin, -T::windowMargin);
        const qreal ratio = image.devicePixelRatio();
        int count = 0;
        // Below the title bar and its amber light.
        for (int y = int((terminal.top() + 34) * ratio); y < int(terminal.bottom() * ratio); ++y)
            for (int x = int(terminal.left() * ratio); x < int(terminal.right() * ratio); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) > 120 && qRed(p) - qBlue(p) > 60 && qGreen(p) - qBlue(p) > 25) ++count;
            }
        return count;
    };
    const int waiting = amberPixels();
    EXPECT_GT(waiting, 50);
    emptyPending();
    // This step cannot be left out: the fade is counted from the first time shown after the
    // answer. Going straight to the later time would start the fade there.
    at(root, 4.7); // allowed: the line starts to fade
    at(root, 4.7 + T::fadeOut / 2);
    const int fading = amberPixels();
    // The limit is lower than for the full line, because letters at half strength leave fewer
    // pixels above the colour limits.
    EXPECT_GT(fading, 10);
    at(root, 4.7 + T::fadeOut + 0.1);
    // An exact zero also means that nothing else in the body may be amber, or the earlier counts
    // would include it.
    EXPECT_EQ(amberPixels(), 0);
}

TEST(DemoTerminalFont, DrawsEveryCharacterAsItself) {
    const QFont mono = DemoSceneTerminal::monoFont(14.5);
    const QString text = QStringLiteral("main -> main");
    QTextLayout layout(text, mono);
    layout.beginLayout();
    // Without a line the layout holds no glyph runs. One is enough, since the text is short.
    layout.createLine();
    layout.endLayout();
    QList<quint32> shaped;
    for (const QGlyphRun& run : layout.glyphRuns())
        shaped += run.glyphIndexes();
    // This looks up one glyph for each character without shaping, so it shows what the text looks
    // like with nothing joined.
    const QList<quint32> plain = QRawFont::fromFont(mono).glyphIndexesForString(text);
    EXPECT_EQ(shaped, plain);

    // The face itself does join them: the test above means something.
    QFont joined = mono;
    // Going back to the default strategy lets the arrow's two characters join again, so it is the
    // style strategy in monoFont that keeps them apart.
    joined.setStyleStrategy(QFont::PreferDefault);
    QTextLayout ligated(text, joined);
    ligated.beginLayout();
    ligated.createLine();
    ligated.endLayout();
    QList<quint32> withLigatures;
    for (const QGlyphRun& run : ligated.glyphRuns())
        withLigatures += run.glyphIndexes();
    EXPECT_NE(withLigatures, plain);
}

TEST(DemoWallpaperCacheImage, SameKeySameImageWithBlurredGlows) {
    const auto light = DemoWallpaperCache::image(false, 1024, 576);
    ASSERT_TRUE(light && !light->isNull());
    // The image is made at 1.875 times the size asked for: 1024 * 1.875 = 1920 and 576 * 1.875 =
    // 1080.
    EXPECT_EQ(light->size(), QSize(1920, 1080));
    // Compares pointers, not pictures: the second call must hand out the cached image itself.
    EXPECT_EQ(DemoWallpaperCache::image(false, 1024, 800), light); // the height is not in the key
    EXPECT_NE(DemoWallpaperCache::image(true, 1024, 576), light);

    // A Gaussian's tail reaches past the disc's edge plus the blur.
    const double diameter = 300, blur = 60;
    const QImage glow = DemoSceneGlow::render(diameter, blur, QColor::fromRgbF(1, 0, 0, 0.5), 1);
    // The image leaves three times the blur on each side of the disc: 300 + 2 * 180 = 660.
    ASSERT_EQ(glow.width(), int(std::ceil(diameter + 6 * blur)));
    const int centre = glow.width() / 2;
    const auto alphaAt = [&](double distance) { return qAlpha(glow.pixel(centre + int(distance), centre)); };
    // The expected value is that of a disc of radius 150 under a Gaussian of 60: 1 − exp(−3.125)
    // is about 0.956, which times 127.5 gives an alpha of about 122.
    EXPECT_NEAR(alphaAt(0), 0.5 * 255 * (1 - std::exp(-150.0 * 150 / (2 * 60 * 60))), 6);
    // At the edge a little under half (the disc curves away from it).
    EXPECT_GT(alphaAt(diameter / 2), 0.35 * 0.5 * 255);
    EXPECT_LT(alphaAt(diameter / 2), 0.5 * 0.5 * 255);
    EXPECT_GT(alphaAt(diameter / 2 + 1.5 * blur), 3); // about 7 % of the disc's strength
    // Two pixels from the image's border the glow must have almost vanished, or its square outline
    // would show on the wallpaper.
    EXPECT_LT(alphaAt(diameter / 2 + 3 * blur - 2), 2);
}

TEST_F(DemoSceneViews, CriticalSceneZoomsAndBlurs) {
    QQuickItem* root = desktop("critical", 0.5, true);
    ASSERT_TRUE(root);
    QQuickItem* work = scene.find("workDesktop");
    QQuickItem* terminal = scene.find("demoTerminal");
    ASSERT_TRUE(work && terminal);
    EXPECT_DOUBLE_EQ(work->property("zoom").toDouble(), 1);
    EXPECT_EQ(terminal->property("blur").toDouble(), 0);
    scene.save(scene.grab(), "demo-scene-critical-0.5");
    at(root, 3.0);
    // The items take their values from the critical script, which holds 1.45 and 3 from 2.4 to 5.9
    // s.
    EXPECT_DOUBLE_EQ(work->property("zoom").toDouble(), 1.45);
    EXPECT_DOUBLE_EQ(terminal->property("blur").toDouble(), 3);
    scene.save(scene.grab(), "demo-scene-critical-3.0");
    // The pointer item exists in this scene too and is merely hidden, so find may be used without
    // a check.
    EXPECT_FALSE(scene.find("demoCursor")->isVisible());
}

TEST_F(DemoSceneViews, AlertsSceneShowsTheWorkingTerminal) {
    QQuickItem* root = desktop("alerts", 2.0);
    ASSERT_TRUE(root);
    // The flag comes from the layout of this kind and selects the script that shows its lines from
    // the start.
    EXPECT_TRUE(scene.find("demoTerminal")->property("working").toBool());
    scene.save(scene.grab(), "demo-scene-alerts-2.0");
}

TEST_F(DemoSceneViews, AwaySceneDrawsOnlyTheOverlay) {
    emptyPending();
    QQuickItem* root = desktop("away", 0);
    ASSERT_TRUE(root);
    EXPECT_FALSE(scene.find("workDesktop")->isVisible());
    QQuickItem* caption = scene.find("captionText");
    ASSERT_TRUE(caption);
    struct Frame {
        double t;
        const char* caption;
        bool banner, cursor;
    };
    // The times are chosen around the script's changes: 5.69 and 5.7 s lie on either side of the
    // first caption change, 3.0 s is while the pointer is visible and 12.0 s while the banner
    // rests.
    for (const Frame& frame :
         {Frame{1.0, "Watching a video", false, false}, Frame{3.0, "Watching a video", false, true},
          Frame{5.69, "Watching a video", false, false}, Frame{5.7, "Chatting with the team", false, false},
          Frame{12.0, "Playing a game", true, false}, Frame{15.0, "Watching a video", false, false}}) {
        at(root, frame.t);
        EXPECT_EQ(caption->property("text").toString().toStdString(), frame.caption) << frame.t;
        auto* banner = scene.find("awayBanner");
        auto* pointer = scene.find("awayCursor");
        ASSERT_TRUE(banner && pointer);
        EXPECT_EQ(banner->property("active").toBool(), frame.banner) << frame.t;
        EXPECT_EQ(pointer->property("active").toBool(), frame.cursor) << frame.t;
        scene.save(scene.grab(), QStringLiteral("demo-away-overlay-%1").arg(frame.t));
    }
    // The banner at rest: 12 pt from the right edge, 34 from the top.
    at(root, 12.0);
    // 350 is the banner's width, so it rests at x = 662. At 12.0 s its value is 1 and the shift is
    // 0.
    EXPECT_EQ(scene.find("awayBanner")->x(), 1024 - 12 - 350);
    // The caption stays put under the camera.
    at(root, 3.0);
    EXPECT_EQ(scene.find("awayCaption")->x(), 22);
}

// Reads a whole file without changing line ends. A file that cannot be opened gives an empty
// string.
std::string bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_F(DemoSceneViews, BackgroundLayerIsTheSameOnEveryRun) {
    // The first two seconds (into the first shot's zoom and blur), small, twice.
    test::TempDir first, second;
    // 120 frames at 60 a second. The first shot begins at 1.6 s, so the frames after number 96
    // include zoom and blur.
    const int frames = 120;
    for (const auto* folder : {&first, &second})
        AwayBackgroundRenderer::render(folder->path() / "layer", 0.25, false, frames);
    for (int i = 0; i < frames; ++i) {
        const std::string name = AwayBackground::frameName(i);
        const std::string a = bytes(first.path() / "layer" / name);
        // Two missing files would compare as equal, so an empty result is ruled out before the
        // comparison.
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, bytes(second.path() / "layer" / name)) << name;
    }
    // The number of frames is a count, so the last file is frame 119.
    EXPECT_FALSE(std::filesystem::exists(first.path() / "layer" / AwayBackground::frameName(frames)));
    EXPECT_EQ(bytes(first.path() / "layer" / "fps.txt"), "60.0");
    const QImage frame(
        QString::fromStdString((first.path() / "layer" / AwayBackground::frameName(0)).string()));
    // A quarter of the 1024 × 576 scene.
    EXPECT_EQ(frame.size(), QSize(256, 144));
}

// The whole layer at a chosen scale into a chosen folder, for looking at it:
// QUILLMET_AWAY_LAYER=folder[:scale], QUILLMET_AWAY_FRAMES=count, QUILLMET_AWAY_DARK=1.
TEST_F(DemoSceneViews, WholeBackgroundLayerOnRequest) {
    const char* request = std::getenv("QUILLMET_AWAY_LAYER");
    // An ordinary run skips this test, since the whole film means writing 936 images.
    if (!request) GTEST_SKIP() << "set QUILLMET_AWAY_LAYER=folder[:scale]";
    std::string folder = request;
    double scale = 1.875;
    // The last colon separates the scale: out:0.5 gives the folder out and a scale of 0.5. Without
    // a colon the scale stays 1.875, which makes images of 1920 × 1080. A folder with a colon in
    // its name needs a scale after it.
    if (const auto colon = folder.rfind(':'); colon != std::string::npos) {
        // The scale is read before the folder is cut off at the colon, because both come from the
        // same string.
        scale = std::stod(folder.substr(colon + 1));
        folder.resize(colon);
    }
    const char* count = std::getenv("QUILLMET_AWAY_FRAMES");
    // The count must be at least 1, because the check below looks for frame number frames − 1.
    const int frames = count ? std::atoi(count) : AwayBackground::frameCount;
    AwayBackgroundRenderer::render(folder, scale, std::getenv("QUILLMET_AWAY_DARK") != nullptr, frames);
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(folder) / AwayBackground::frameName(frames - 1)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / AwayBackground::frameName(frames)));
}

TEST_F(DemoSceneViews, BackgroundLayerIsBlurredDuringAZoom) {
    // Frame 180 is at 3.0 s, the first shot at full zoom (a blur of 3.5 pt).
    test::TempDir folder;
    const int frame = 180;
    const double scale = 0.25;
    ASSERT_GT(AwayScript::backgroundBlur(AwayBackground::frameTime(frame)) * scale, 0.3);
    AwayBackgroundRenderer::render(folder.path(), scale, false, frame + 1);
    const QImage blurred(QString::fromStdString((folder.path() / AwayBackground::frameName(frame)).string()));
    ASSERT_FALSE(blurred.isNull());

    // The same moment drawn without the blur.
    QQmlEngine engine;
    ViewsModule::prepare(engine);
    QQmlComponent component(&engine);
    component.setData("import Quillmet.Snapshot\nAwayBackground {}\n",
                      QUrl(QStringLiteral("file:///Layer.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("t"), AwayBackground::frameTime(frame)}, {QStringLiteral("dark"), false}}));
    ASSERT_TRUE(qobject_cast<QQuickItem*>(object.get())) << component.errorString().toStdString();
    SnapshotRunHost host;
    host.setRoot(std::unique_ptr<QQuickItem>(static_cast<QQuickItem*>(object.release())));
    const QImage sharp = host.grab(scale).convertToFormat(blurred.format());
    ASSERT_EQ(sharp.size(), blurred.size());
    int changed = 0;
    for (int y = 0; y < sharp.height(); ++y)
        for (int x = 0; x < sharp.width(); ++x)
            if (test::differs(sharp.pixel(x, y), blurred.pixel(x, y), 6)) ++changed;
    EXPECT_GT(changed, sharp.width() * sharp.height() / 50);
}

TEST_F(DemoSceneViews, BackgroundLayerStopsWhenAFrameCannotBeWritten) {
    // A file where the folder should be: nothing can be written in it.
    const auto blocked = dir.path() / "blocked";
    // The stream is a temporary, so the file is written and closed before the renderer starts.
    std::ofstream(blocked) << "x";
    EXPECT_THROW(AwayBackgroundRenderer::render(blocked, 0.25, false, 2), Error);
}

TEST(AwayBackgroundRendererBlur, SkipsSmallRadiiAndKeepsTheSize) {
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    // A null image means that there was nothing to blur, which is different from returning a copy.
    EXPECT_TRUE(AwayBackgroundRenderer::blurred(image, 0.3).isNull());
    const QImage soft = AwayBackgroundRenderer::blurred(image, 2);
    ASSERT_EQ(soft.size(), image.size());
    // The image is one flat colour, so blurring may not change it. Mixing in transparent pixels
    // from outside would show first in the corner.
    EXPECT_EQ(soft.pixel(0, 0), image.pixel(0, 0)); // the edge is extended, not darkened
}

} // namespace
} // namespace quillmet
