#include <gtest/gtest.h>

#include <cmath>

#include <QQmlProperty>
#include <QTest>

#include <functional>

#include "GlyphTable.h"

#include "QuickScene.h"
#include "ThemeQml.h"
#include "ViewsModule.h"

namespace quillmet {
namespace {

using test::differs;
using test::QuickScene;

// Scenes are drawn `zoom` times larger (the root is scaled), so one point is
// `zoom` pixels and small shapes can be measured in the image.
QByteArray scene(const QByteArray& body, double zoom, const QByteArray& imports = {}) {
    // Scaling from the top left keeps the origin in place, so a point (x, y) of the body lands on
    // pixel (x * zoom, y * zoom). The body sets its own unscaled width and height. Extra imports
    // come before the root item and must end with a newline.
    return "import QtQuick\nimport QtQuick.Layouts\nimport Quillmet.Views\n" + imports +
           "Item {\n  transformOrigin: Item.TopLeft\n  scale: " + QByteArray::number(zoom) + "\n" + body +
           "\n}\n";
}

// A misspelt or missing property reads as 0 here, not as an error, so a check against 0 alone
// would prove little.
double real(QQuickItem* item, const char* property) {
    return item->property(property).toDouble();
}

// GoogleTest builds a new fixture for each test, so every test loads into its own QuickScene and
// starts with an empty list of errors.
class Components : public ::testing::Test {
protected:
    QuickScene view;
};

// ---------------------------------------------------------------- MeterGauge

const QByteArray meters = R"(
  width: 320; height: 170
  Column {
    x: 10; y: 10; spacing: 14
    MeterGauge { objectName: "zero"; width: 300; height: 6; fraction: 0 }
    MeterGauge { objectName: "tiny"; width: 300; height: 6; fraction: 0.01 }
    MeterGauge { objectName: "full"; width: 300; height: 6; fraction: 1 }
    MeterGauge { objectName: "negative"; width: 300; height: 6; fraction: -0.2 }
    MeterGauge { objectName: "over"; width: 300; height: 6; fraction: 1.5 }
    MeterGauge { objectName: "half"; width: 300; height: 6; fraction: 0.42; marker: 0.5; tint: Theme.warn }
    MeterGauge { objectName: "startMarker"; width: 300; height: 6; fraction: 0.01; marker: 0 }
    MeterGauge { objectName: "endMarker"; width: 300; height: 6; fraction: 1; marker: 1; tint: Theme.crit }
    MeterGauge { objectName: "clamped"; width: 300; height: 6; fraction: 0.3; marker: 1.4 }
    MeterGauge { objectName: "below"; width: 300; height: 6; fraction: 0.3; marker: -0.3 }
  }
)";

// Searches the gauge's descendants by objectName and gives null when there is no such part, which
// callers check first. The gauge itself must not be null.
QQuickItem* part(QQuickItem* gauge, const char* name) {
    return gauge->findChild<QQuickItem*>(name);
}

// Reads the laid-out items at zoom 1, so the numbers are plain points of a gauge 300 wide and 6
// high.
TEST_F(Components, MeterFillAndMarkerGeometry) {
    QQuickItem* root = view.load(scene(meters, 1), {320, 170}, QColor(36, 36, 36));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();

    // Fractions are clamped to 0..1 and multiplied by the width: 0.42 * 300 = 126, and 1.5 gives
    // 300. A tiny value is widened to the gauge's height: 0.01 * 300 = 3 becomes 6, a round pill.
    // Zero and negative values hide the fill.
    struct Case {
        const char* name;
        bool filled;
        double width;
    };
    for (const Case& c : {Case{"zero", false, 0}, Case{"negative", false, 0}, Case{"tiny", true, 6},
                          Case{"full", true, 300}, Case{"over", true, 300}, Case{"half", true, 126}}) {
        QQuickItem* fill = part(view.find(c.name), "fill");
        ASSERT_TRUE(fill) << c.name;
        EXPECT_EQ(fill->isVisible(), c.filled) << c.name;
        // A hidden fill's width does not matter, so it is compared only for the visible ones.
        if (c.filled) EXPECT_DOUBLE_EQ(fill->width(), c.width) << c.name;
    }

    // The left edge is the clamped marker times the width, less 1: 0.5 * 300 - 1 = 149. Markers of
    // 1.4 and -0.3 end up at 299 and -1, the same as 1 and 0, so half of the capsule overhangs the
    // end. "tiny" sets no marker and must show none.
    struct Marker {
        const char* name;
        bool shown;
        double x; // the capsule's left edge: its centre line sits 1 pt to the right
    };
    for (const Marker& m :
         {Marker{"half", true, 149}, Marker{"startMarker", true, -1}, Marker{"endMarker", true, 299},
          Marker{"clamped", true, 299}, Marker{"below", true, -1}, Marker{"tiny", false, 0}}) {
        QQuickItem* marker = part(view.find(m.name), "marker");
        ASSERT_TRUE(marker) << m.name;
        EXPECT_EQ(marker->isVisible(), m.shown) << m.name;
        if (m.shown) {
            EXPECT_DOUBLE_EQ(marker->x(), m.x) << m.name;
            EXPECT_DOUBLE_EQ(marker->width(), 2) << m.name;
            EXPECT_DOUBLE_EQ(marker->height(), 11) << m.name;
            // The 11 pt capsule is centred on the 6 pt gauge: (6 - 11) / 2 = -2.5, so it sticks
            // out equally above and below.
            EXPECT_DOUBLE_EQ(marker->y(), -2.5) << m.name;
        }
    }
    view.save(view.grab(), "meters-1x");
}

TEST_F(Components, SmallMeterValueShowsAPillNotASliver) {
    // Drawn 4 times larger: the 0.01 gauge's pill is 24 px wide, its track 1200.
    QQuickItem* root = view.load(scene(meters, 4), {1280, 680}, QColor(36, 36, 36));
    ASSERT_TRUE(root);
    const QImage image = view.grab();
    view.save(image, "meters");
    // 10 is the column's offset, 20 is the first gauge with the spacing after it (6 + 14), and 3
    // is half a gauge: 33 pt, or pixel row 132.
    const int y = (10 + 20 + 3) * 4; // the middle of the "tiny" gauge
    const int x0 = 10 * 4;
    // The reference is taken 50 pt into the gauge, well past the fill, so the comparisons hold
    // whatever the track's colour is.
    const QRgb track = image.pixel(x0 + 200, y);
    EXPECT_TRUE(differs(image.pixel(x0 + 12, y), track, 20)); // inside the 6 pt pill
    // This sample tells a pill from a sliver: 21 px is 5.25 pt, inside the 6 pt pill but beyond
    // the 3 pt that 0.01 of the width alone would fill.
    EXPECT_TRUE(differs(image.pixel(x0 + 21, y), track, 20));
    EXPECT_FALSE(differs(image.pixel(x0 + 28, y), track, 3)); // just past it
    // The empty gauge shows its track only.
    const int yZero = (10 + 3) * 4;
    EXPECT_FALSE(differs(image.pixel(x0 + 12, yZero), track, 3));
}

TEST_F(Components, ReduceTransparencyTakesTheSheenAway) {
    QQuickItem* root = view.load(scene(meters, 1), {320, 170});
    ASSERT_TRUE(root);
    QQuickItem* sheen = part(view.find("full"), "sheen");
    ASSERT_TRUE(sheen);
    EXPECT_TRUE(sheen->isVisible());
    // The sheen is inset by 1 pt on each side, hence 300 - 2 = 298, and covers 55% of the height,
    // 3.3 of 6 pt.
    EXPECT_DOUBLE_EQ(sheen->x(), 1);
    EXPECT_DOUBLE_EQ(sheen->width(), 298);
    EXPECT_NEAR(sheen->height(), 6 * 0.55, 1e-9);
    // The setting changes after loading and the check follows with no wait, so the sheen must
    // react at once in a live scene.
    view.accessibility().setReduceTransparency(true);
    EXPECT_FALSE(sheen->isVisible());
}

TEST_F(Components, MeterChangesAnimateToTheirValue) {
    QQuickItem* root = view.load(scene(meters, 1), {320, 170});
    ASSERT_TRUE(root);
    QQuickItem* gauge = view.find("zero");
    // "fraction" takes the new value at once while "shown" follows it through the animation, so
    // the test watches "shown".
    gauge->setProperty("fraction", 0.5);
    QTest::qWait(120);
    const double midway = real(gauge, "shown");
    // The bounds are wide because a wait can run longer than asked: the value has to have left 0
    // but not yet arrived.
    EXPECT_GT(midway, 0.05);
    EXPECT_LT(midway, 0.5);
    QTest::qWait(900);
    EXPECT_DOUBLE_EQ(real(gauge, "shown"), 0.5);
}

// ---------------------------------------------------------------- StatusDot

const QByteArray dots = R"(
  width: 120; height: 24
  Row {
    x: 8; y: 8; spacing: 16
    StatusDot { objectName: "working"; agentState: AgentState.Working }
    StatusDot { objectName: "waitingPermission"; agentState: AgentState.WaitingPermission }
    StatusDot { objectName: "waitingInput"; agentState: AgentState.WaitingInput }
    StatusDot { objectName: "idle"; agentState: AgentState.Idle }
    StatusDot { objectName: "done"; agentState: AgentState.Done }
  }
)";

TEST_F(Components, OnlyWaitingDotsCarryARing) {
    // This must come before load(), so that the ring has its resting size when the image is
    // grabbed.
    view.accessibility().setReduceMotion(true); // a still ring, so it can be measured
    const int zoom = 8;
    QQuickItem* root = view.load(scene(dots, zoom), {120 * zoom, 24 * zoom}, QColor(36, 36, 36));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
    const QImage image = view.grab();
    view.save(image, "status-dots");
    const QRgb background = image.pixel(2, 2);
    const char* names[] = {"working", "waitingPermission", "waitingInput", "idle", "done"};
    for (int i = 0; i < 5; ++i) {
        QQuickItem* dot = view.find(names[i]);
        // Follows the order of names: 1 and 2 are the two waiting states.
        const bool waiting = i == 1 || i == 2;
        EXPECT_EQ(dot->findChild<QQuickItem*>("ring")->isVisible(), waiting) << names[i];
        EXPECT_FALSE(dot->property("pulse").toBool()) << names[i];
        // The dot's centre, then a point 3.8 pt from it: on the ring, outside the dot.
        const double cx = (8 + i * (7 + 16) + 3.5) * zoom, cy = (8 + 3.5) * zoom;
        EXPECT_TRUE(differs(image.pixel(int(cx), int(cy)), background)) << names[i];
        const QRgb edge = image.pixel(int(cx + 3.8 * zoom), int(cy));
        EXPECT_EQ(differs(edge, background), waiting) << names[i];
    }
}

TEST_F(Components, WaitingDotsPulseUnlessMotionIsReduced) {
    QQuickItem* root = view.load(scene(dots, 4), {480, 96}, QColor(36, 36, 36));
    ASSERT_TRUE(root);
    for (const char* name : {"waitingPermission", "waitingInput"})
        EXPECT_TRUE(view.find(name)->property("pulse").toBool());
    for (const char* name : {"working", "idle", "done"})
        EXPECT_FALSE(view.find(name)->property("pulse").toBool());
    // Half a second lets the pulse get far enough from rest that growth and fading can both be
    // measured.
    QTest::qWait(500);
    QQuickItem* ring = view.find("waitingPermission")->findChild<QQuickItem*>("ring");
    EXPECT_GT(ring->scale(), 1.05);
    EXPECT_LT(ring->opacity(), 0.95);
    view.save(view.grab(), "status-dots-pulsing");

    // A dot that was working and now waits pulses too, as the usual session does.
    QQuickItem* working = view.find("working");
    working->setProperty("agentState", 1); // AgentState.WaitingPermission
    EXPECT_TRUE(working->property("pulse").toBool());
    QQuickItem* turned = working->findChild<QQuickItem*>("ring");
    // The moment when the changed dot's pulse gets this far is not fixed, so the test polls for up
    // to 4 seconds. Both conditions have to hold at the same moment.
    EXPECT_TRUE(QTest::qWaitFor([&] { return turned->scale() > 1.05 && turned->opacity() < 0.95; }, 4000));
}

// The countdown's arc runs clockwise from 12 o'clock over its faint track.
TEST_F(Components, TheCountdownArcRunsClockwiseFromTwelve) {
    const QByteArray arcs = R"(
  width: 110; height: 34
  Row {
    x: 4; y: 4; spacing: 8
    Repeater {
      model: [0, 0.25, 1]
      CountdownArc {
        required property real modelData
        width: 26; height: 26; fraction: modelData
        trackColor: Qt.rgba(1, 1, 1, 0.14); arcColor: Theme.colors(true).orange
      }
    }
  }
)";
    const int zoom = 8;
    QQuickItem* root = view.load(scene(arcs, zoom), {110 * zoom, 34 * zoom}, QColor(36, 36, 36));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    const QImage image = view.grab();
    view.save(image, "countdown-arcs");
    const QRgb background = image.pixel(2, 2);
    // Tells the arc from its track: the track is a faint white over grey, with its three channels
    // about equal, so it cannot have high red with low blue.
    const auto orange = [](QRgb c) {
        return qRed(c) > 200 && qGreen(c) > 100 && qGreen(c) < 190 && qBlue(c) < 90;
    };
    // The radius lies 1.25 pt inside the outer edge of the 26 pt arc (13 - 1.25), within the drawn
    // line. d is the offset on both axes for a point at 45 degrees, about 8.31.
    const double r = 11.75, d = r / std::sqrt(2.0);
    // Twelve, half past one, six and nine o'clock on the circle.
    const QPointF places[] = {{0, -r}, {d, -d}, {0, r}, {-r, 0}};
    // One row for each fraction, in the order of places. A quarter runs from twelve to three
    // o'clock, so it covers twelve and half past one but not six or nine; running the other way it
    // would reach nine o'clock. y grows downwards, so twelve has the negative y.
    const bool expected[3][4] = {
        {false, false, false, false}, {true, true, false, false}, {true, true, true, true}};
    for (int arc = 0; arc < 3; ++arc) {
        // Arcs start 34 pt apart, 26 wide plus 8 of spacing, and 13 is half an arc: the second
        // centre is at x = 4 + 34 + 13 = 51.
        const QPointF centre(4 + arc * 34 + 13, 4 + 13);
        for (int k = 0; k < 4; ++k) {
            const QPointF at = (centre + places[k]) * zoom;
            const QRgb pixel = image.pixel(at.toPoint());
            EXPECT_EQ(orange(pixel), expected[arc][k]) << "arc " << arc << " place " << k;
            EXPECT_TRUE(differs(pixel, background)) << "arc " << arc << " place " << k; // the track at least
        }
        // Nothing inside the ring.
        EXPECT_FALSE(differs(image.pixel((centre * zoom).toPoint()), background)) << "arc " << arc;
    }
}

// A hidden window draws nothing, so nothing in it moves: the pulse, the sweep
// and the countdown stand still until the window is shown again.
TEST_F(Components, NothingMovesInAHiddenWindow) {
    const QByteArray moving = R"(
  width: 300; height: 60
  Row {
    x: 8; y: 8; spacing: 16
    StatusDot { objectName: "waiting"; agentState: AgentState.WaitingPermission }
    ActivityLine { objectName: "line"; width: 120 }
    CountdownRing { objectName: "countdown"; start: new Date(Date.now() - 1000); end: new Date(Date.now() + 60000) }
  }
)";
    QQuickItem* root = view.load(scene(moving, 1), {300, 60}, QColor(36, 36, 36));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    QQuickItem* pulse = view.find("waiting")->findChild<QQuickItem*>("ring");
    QQuickItem* line = view.find("line");
    QQuickItem* ring = view.find("countdown");
    // Polls every 50 ms for up to about 4 seconds and returns at the first change. That is quick
    // when something moves, and a slow machine still gets its time. The values are compared
    // exactly, so the smallest step counts.
    const auto moves = [](const std::function<double()>& value) {
        const double before = value();
        for (int waited = 0; waited < 4000; waited += 50) {
            QTest::qWait(50);
            if (value() != before) return true;
        }
        return false;
    };
    const auto scale = [&] { return pulse->scale(); };
    const auto phase = [&] { return line->property("phase").toDouble(); };
    const auto shown = [&] { return ring->property("shown").toDouble(); };
    // All three have to be seen moving first; otherwise standing still later would prove nothing
    // about hiding.
    EXPECT_TRUE(moves(scale));
    EXPECT_TRUE(moves(phase));
    EXPECT_TRUE(moves(shown));

    root->window()->hide();
    QTest::qWait(400); // what was under way when it hid ends
    // The values are recorded only after the settling wait, then compared exactly after another
    // 600 ms, so even one late animation step would fail the test.
    const double still[] = {scale(), phase(), shown()};
    QTest::qWait(600);
    EXPECT_EQ(scale(), still[0]);
    EXPECT_EQ(phase(), still[1]);
    EXPECT_EQ(shown(), still[2]);
    for (const char* name : {"waiting", "line", "countdown"})
        EXPECT_FALSE(view.find(name)->property("onScreen").toBool()) << name;

    root->window()->show();
    // Hiding and showing keep the same items, so the pointers taken above stay in use. Motion is
    // looked for only once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root->window()));
    EXPECT_TRUE(moves(scale));
    EXPECT_TRUE(moves(phase));
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

// ---------------------------------------------------------------- GlassTile

const QByteArray tiles = R"(
  width: 700; height: 380
  Grid {
    columns: 4; spacing: 0
    Repeater {
      model: [
        { dark: true, flat: false, tint: false }, { dark: true, flat: false, tint: true },
        { dark: true, flat: true, tint: false }, { dark: true, flat: true, tint: true },
        { dark: false, flat: false, tint: false }, { dark: false, flat: false, tint: true },
        { dark: false, flat: true, tint: false }, { dark: false, flat: true, tint: true }
      ]
      delegate: Rectangle {
        width: 175; height: 190
        color: modelData.dark ? "#202020" : "#e8e8e8"
        // Stripes behind the tile show what is translucent.
        Repeater {
          model: 6
          Rectangle { x: index * 30; width: 12; height: 190; color: modelData.dark ? "#3a3a3a" : "#c8c8c8" }
        }
        GlassTile {
          objectName: "tile" + index
          x: 12; y: 12; width: 151
          padding: 12; cornerRadius: 24
          dark: modelData.dark; flat: modelData.flat
          tint: modelData.tint ? Theme.warn : null
          RoleText { role: TextRole.Title; dark: modelData.dark; text: (modelData.flat ? "Flat" : "Translucent") }
          RoleText { role: TextRole.Caption; dark: modelData.dark; text: modelData.tint ? "tinted" : "no tint" }
          Item { implicitHeight: 8 }
          MeterGauge { fraction: 0.62; marker: 0.5; height: 6; dark: modelData.dark }
          Item { implicitHeight: 8 }
          Surface {
            padding: 8; dark: modelData.dark; tint: modelData.tint ? Theme.gauge : null
            RoleText { role: TextRole.Body; dark: modelData.dark; text: "Surface" }
          }
        }
      }
    }
  }
)";

// The window is four columns of 175 by two rows of 190, times the zoom of 2: 1400 by 760.
TEST_F(Components, TilesShowATintLayerOnlyWithATint) {
    QQuickItem* root = view.load(scene(tiles, 2), {1400, 760});
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
    const QImage image = view.grab();
    view.save(image, "tiles");
    for (int i = 0; i < 8; ++i) {
        QQuickItem* tile = view.find(QStringLiteral("tile%1").arg(i));
        ASSERT_TRUE(tile) << i;
        // The model alternates untinted and tinted within each look and scheme, so the odd indexes
        // are the tinted tiles.
        const bool tinted = i % 2 == 1;
        EXPECT_EQ(tile->findChild<QQuickItem*>("tintLayer")->isVisible(), tinted) << i;
        EXPECT_DOUBLE_EQ(tile->width(), 151);
    }
    // The same tile without a tint draws the same in both looks' tint area: compare
    // the flat untinted and flat tinted tiles, which must differ (dark scheme).
    const QPoint inUntinted((2 * 175 + 12 + 140) * 2, (12 + 8) * 2),
        inTinted((3 * 175 + 12 + 140) * 2, (12 + 8) * 2);
    EXPECT_TRUE(differs(image.pixel(inUntinted), image.pixel(inTinted), 2));
}

TEST_F(Components, TheFlatLookIsTheDefaultInSnapshotModeOnly) {
    QQuickItem* root = view.load(scene("width: 10; height: 10", 1), {10, 10});
    ASSERT_TRUE(root);
    // The theme belongs to the QML engine, so it is taken from the engine that loaded this scene.
    ThemeQml* theme = ViewsModule::theme(view.engine());
    ASSERT_TRUE(theme);
    EXPECT_FALSE(theme->flat()); // the tests run without "--snapshot"
}

// ---------------------------------------------------------------- The rest

const QByteArray gallery = R"(
  width: 520; height: 560
  ColumnLayout {
    x: 12; y: 12; width: 496; spacing: 10
    Repeater {
      model: [ [TextRole.Display, "display 0123456789"], [TextRole.Title, "title Quillmet"],
               [TextRole.Heading, "heading Agents"], [TextRole.Body, "body <b>not bold</b>"],
               [TextRole.Caption, "caption 1111 / 8888"], [TextRole.Micro, "micro 12:45"],
               [TextRole.Mono, "mono git status"], [TextRole.MonoSmall, "monoSmall 10.5 pt"] ]
      RoleText { role: modelData[0]; text: modelData[1] }
    }
    Eyebrow { text: "Sessions"; trailing: "3 active" }
    Hairline {}
    RowLayout {
      spacing: 8
      PlainIconButton { objectName: "iconButton"; systemImage: "gearshape"; help: "Settings" }
      PlainIconButton { systemImage: "arrow.clockwise"; help: "Refresh" }
      PlainIconButton { systemImage: "power"; help: "Quit" }
      GlassButton { text: "Install"; prominent: true }
      GlassButton { text: "Uninstall" }
      MenuBarIcon { states: [AgentState.Working, AgentState.WaitingPermission, AgentState.Idle]; hasSessions: true; color: "white" }
      MenuBarIcon { hasSessions: false; color: "white" }
    }
    ActivityLine { objectName: "lineSweeping"; Layout.preferredWidth: 240 }
    ActivityLine { objectName: "lineStill"; reduceMotion: true; Layout.preferredWidth: 240 }
    Flow {
      Layout.fillWidth: true; spacing: 6
      Repeater {
        model: glyphNames
        Glyph { name: modelData; size: 14 }
      }
    }
    RowLayout {
      spacing: 8
      Glyph { name: "checkmark.circle.fill"; size: 20; color: "white"; secondaryColor: Theme.colors(true).green }
      Glyph { name: "xmark.circle.fill"; size: 20; color: "white"; secondaryColor: Theme.colors(true).red }
      Glyph { name: "pause.circle.fill"; size: 18; color: "white"; secondaryColor: Theme.colors(true).orange }
      Glyph { name: "flag.checkered.circle.fill"; size: 18; color: "white"; secondaryColor: Theme.colors(true).blue }
      Glyph { name: "exclamationmark.triangle.fill"; size: 14; color: Theme.crit }
    }
  }
)";

TEST_F(Components, GalleryOfTheOtherComponents) {
    // The names come from the table itself, so a new glyph joins the gallery without a change
    // here.
    QStringList names;
    for (const auto& entry : GlyphTable::entries)
        names << QString::fromUtf8(entry.symbol.data(), int(entry.symbol.size()));
    QByteArray body = gallery;
    // Writes the names into the QML text as an array of quoted strings, such as ["power",
    // "gearshape"]. The searched text has to match the gallery's line exactly, or the undefined
    // name glyphNames would stay in the scene.
    body.replace("model: glyphNames", "model: [\"" + names.join("\", \"").toUtf8() + "\"]");
    QQuickItem* root = view.load(scene(body, 2), {1040, 1120}, QColor(36, 36, 36));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    // An unknown symbol is reported as an error, so an empty list here also shows that each name
    // in the table can be drawn.
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
    QTest::qWait(200);
    view.save(view.grab(), "gallery");

    QQuickItem* button = view.find("iconButton");
    EXPECT_DOUBLE_EQ(button->width(), 28);
    EXPECT_DOUBLE_EQ(button->height(), 28);
    // The circle is the hit area: the corners of the square are outside it.
    EXPECT_TRUE(button->contains(QPointF(14, 14)));
    // The circle has its centre at (14, 14) and a radius of 14. (14, 1) is 13 away and inside; (2,
    // 2) is about 17 away and outside, though it is within the square.
    EXPECT_TRUE(button->contains(QPointF(14, 1)));
    EXPECT_FALSE(button->contains(QPointF(2, 2)));

    // With reduced motion the line swaps its moving part for a still one instead of going blank;
    // the other line keeps its sweep.
    EXPECT_TRUE(view.find("lineStill")->findChild<QQuickItem*>("still")->isVisible());
    EXPECT_FALSE(view.find("lineStill")->findChild<QQuickItem*>("sweep")->isVisible());
    EXPECT_TRUE(view.find("lineSweeping")->findChild<QQuickItem*>("sweep")->isVisible());
}

TEST_F(Components, AnUnknownSymbolIsAnError) {
    QQuickItem* root = view.load(scene(R"(width: 40; height: 40
      Glyph { name: "no.such.symbol" })",
                                       1),
                                 {40, 40});
    // The scene still loads: a wrong symbol is reported by name but does not stop the items around
    // it from being built.
    ASSERT_TRUE(root);
    EXPECT_TRUE(view.errors.join('\n').contains("no.such.symbol")) << view.errors.join('\n').toStdString();
}

TEST_F(Components, RoleTextNeverReadsMarkup) {
    // The scene asks for rich text on purpose, with an image address in the markup, to show that
    // the component's plain format wins over what its user sets.
    QQuickItem* root = view.load(scene(R"(width: 200; height: 40
      RoleText { objectName: "text"; text: "<img src='http://127.0.0.1:9/x.png'><b>bold</b>"; textFormat: Text.RichText })",
                                       1),
                                 {200, 40});
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    QQuickItem* text = view.find("text");
    // As plain text the tags are shown as characters, so the image is not requested.
    EXPECT_EQ(text->property("textFormat").toInt(), 0); // Text.PlainText
}

// ---------------------------------------------------------------- The keyboard

// Every kind of button takes the keyboard from Tab only, draws its ring only
// then, and is pressed once by each of Return, Enter and Space; a focused
// button takes Return before a shortcut of its window.
TEST_F(Components, ButtonsTakeTheKeyboardFromTabAndShowIt) {
    QQuickItem* root = view.load(scene(R"(width: 400; height: 60
      property int shortcut: 0
      property var presses: ({})
      function tally(name) { const next = Object.assign({}, presses); next[name] = (next[name] || 0) + 1; presses = next }
      Shortcut { sequences: ["Return", "Enter"]; onActivated: shortcut++ }
      Row {
        x: 10; y: 10; spacing: 14
        GlassButton { objectName: "glass"; text: "Block"; onClicked: tally(objectName) }
        PlainIconButton { objectName: "icon"; systemImage: "gearshape"; help: "Settings"; onClicked: tally(objectName) }
        PressableButton { objectName: "pressable"; width: 60; height: 28; onClicked: tally(objectName) }
        IslandButton { objectName: "island"; text: "Allow"; onClicked: tally(objectName) }
      })",
                                       1),
                                 {400, 60});
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    QWindow* window = root->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto ring = [](QQuickItem* control) { return control->findChild<QQuickItem*>("focusRing"); };
    auto presses = [&](const char* name) { return root->property("presses").toMap().value(name).toInt(); };

    // A click presses, and leaves no focus and no ring behind.
    QQuickItem* glass = view.find("glass");
    QTest::mouseClick(window, Qt::LeftButton, {}, glass->mapToScene({8, 8}).toPoint());
    EXPECT_EQ(presses("glass"), 1);
    EXPECT_FALSE(glass->hasActiveFocus());
    EXPECT_FALSE(ring(glass)->isVisible());
    QTest::keyClick(window, Qt::Key_Return); // nothing focused: the window's shortcut
    EXPECT_EQ(root->property("shortcut").toInt(), 1);

    for (const char* name : {"glass", "icon", "pressable", "island"}) {
        SCOPED_TRACE(name);
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* control = view.find(name);
        ASSERT_TRUE(control->hasActiveFocus());
        ASSERT_NE(ring(control), nullptr);
        EXPECT_TRUE(ring(control)->isVisible());
        const int before = presses(name);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            QTest::keyClick(window, key);
        EXPECT_EQ(presses(name), before + 3);
    }
    EXPECT_EQ(root->property("shortcut").toInt(), 1);
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

} // namespace
} // namespace quillmet
