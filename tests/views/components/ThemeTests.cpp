#include <gtest/gtest.h>

#include <QDirIterator>
#include <QEasingCurve>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include <set>

#include "ActivityLineBand.h"
#include "AppFonts.h"
#include "Error.h"
#include "GlyphTable.h"
#include "Motion.h"
#include "MotionQml.h"
#include "QuickScene.h"
#include "TextRole.h"
#include "Theme.h"

namespace quillmet {
namespace {

// Only the two waiting states have a ring; it takes the dot's own colour made partly transparent.
TEST(Theme, StatusDotColoursAndRings) {
    for (bool dark : {true, false}) {
        const Theme::Colors& c = Theme::colors(dark);
        EXPECT_EQ(Theme::stateColor(AgentState::working, dark), c.blue);
        EXPECT_EQ(Theme::stateColor(AgentState::waitingPermission, dark), c.orange);
        EXPECT_EQ(Theme::stateColor(AgentState::waitingInput, dark), c.yellow);
        EXPECT_EQ(Theme::stateColor(AgentState::idle, dark), c.secondary);
        EXPECT_EQ(Theme::stateColor(AgentState::done, dark), c.green);
        for (AgentState none : {AgentState::working, AgentState::idle, AgentState::done})
            EXPECT_FALSE(Theme::ringColor(none, dark).has_value());
        const QColor ring = Theme::ringColor(AgentState::waitingPermission, dark).value();
        // rgb() ignores transparency, so the hue is compared here and the alpha separately below.
        EXPECT_EQ(ring.rgb(), c.orange.rgb());
        EXPECT_NEAR(ring.alphaF(), 0.6, 0.01);
        EXPECT_EQ(Theme::ringColor(AgentState::waitingInput, dark)->rgb(), c.yellow.rgb());
    }
    // Called without an argument, warn and crit give the dark theme's colours.
    EXPECT_EQ(Theme::warn(), Theme::colors(true).orange);
    EXPECT_EQ(Theme::crit(), Theme::colors(true).red);
    EXPECT_EQ(Theme::gauge(false), Theme::colors(false).blue);
}

TEST(Theme, TheFlatLookUsesItsExactGreys) {
    const Theme::Colors& dark = Theme::colors(true);
    const Theme::Colors& light = Theme::colors(false);
    EXPECT_EQ(dark.flatTile.red(), qRound(0.14 * 255));
    // The tolerance is smaller than one step of an 8-bit channel (1/255, about 0.0039), so it
    // absorbs rounding but not a neighbouring value.
    EXPECT_NEAR(dark.flatTile.alphaF(), 0.62, 0.003);
    EXPECT_EQ(light.flatTile.red(), 255);
    EXPECT_NEAR(light.flatTile.alphaF(), 0.55, 0.003);
    EXPECT_NEAR(dark.flatBorder.alphaF(), 0.12, 0.003);
    EXPECT_NEAR(light.flatBorder.alphaF(), 0.6, 0.003);
}

TEST(Theme, MeterFillStartsFromTheTintMixedTowardWhite) {
    const QColor blue = Theme::gauge();
    const QColor start = Theme::meterFillStart(blue);
    // Lighter, still blue, and the ends of the mix are the colours themselves.
    EXPECT_GT(start.lightnessF(), blue.lightnessF());
    EXPECT_GT(start.blue(), start.red());
    EXPECT_EQ(Theme::mixTowardWhite(blue, 0).rgb(), blue.rgb());
    EXPECT_EQ(Theme::mixTowardWhite(blue, 1).rgb(), QColor(Qt::white).rgb());
    // A grey stays grey.
    const QColor grey = Theme::mixTowardWhite(QColor(128, 128, 128), 0.28);
    EXPECT_NEAR(grey.red(), grey.blue(), 1);
    QColor faint = blue;
    faint.setAlphaF(0.5f);
    // Alpha moves toward opaque white along with the colour: 0.5 + (1 - 0.5) * 0.28 = 0.64.
    EXPECT_NEAR(Theme::mixTowardWhite(faint, 0.28).alphaF(), 0.64, 0.01);
}

TEST(TextRole, SizesWeightsAndTrackingAreThoseOfTheTable) {
    // Size and tracking are in logical pixels; family is the one that must really be loaded, not
    // just requested.
    struct Case {
        TextRole role;
        double size;
        QFont::Weight weight;
        double tracking;
        QString family;
    };
    const QString sans = "Inter", digits = "Roboto", mono = "JetBrains Mono";
    const Case cases[] = {
        {TextRole::display, 22, QFont::Medium, -0.6, digits}, // Roboto's nearest cut to semibold
        {TextRole::title, 13, QFont::DemiBold, -0.1, sans},
        {TextRole::heading, 12, QFont::Medium, 0, sans},
        {TextRole::body, 12, QFont::Normal, 0, sans},
        {TextRole::caption, 11, QFont::Normal, 0.1, digits},
        {TextRole::micro, 10, QFont::Medium, 0.2, digits},
        {TextRole::mono, 12, QFont::Normal, 0, mono},
        {TextRole::monoSmall, 10.5, QFont::Normal, 0, mono},
    };
    for (const Case& c : cases) {
        // textRoleStyled carries the role's tracking, while textRoleFont, checked at the end of
        // the loop, leaves letter spacing at 0.
        const QFont font = textRoleStyled(c.role);
        const QRawFont raw = QRawFont::fromFont(font);
        // The size asked for, in logical pixels: 10.5 stays 10.5. (Qt 6.4's font
        // engines then draw at the nearest whole pixel size.)
        EXPECT_NEAR(font.pointSizeF() / AppFonts::pointSizeForPixels(1), c.size, 1e-9) << int(c.role);
        EXPECT_NEAR(raw.pixelSize(), c.size, 0.5) << int(c.role);
        // The raw font reports the face that was actually loaded, so a silent fallback to another
        // family fails here.
        EXPECT_EQ(raw.familyName(), c.family) << int(c.role);
        EXPECT_EQ(QFontInfo(font).weight(), c.weight) << int(c.role);
        // Qt keeps letter spacing in 1/64 px steps.
        EXPECT_NEAR(font.letterSpacing(), c.tracking, 1.0 / 64) << int(c.role);
        // With absolute spacing the tracking is a number of pixels; with percentage spacing the
        // same number would mean something else.
        EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
        EXPECT_DOUBLE_EQ(textRoleFont(c.role).letterSpacing(), 0) << int(c.role);
    }
}

// Equal digit widths keep a changing number from shifting the text beside it. The digit 1 is
// missing from the list because it is the reference.
TEST(TextRole, DigitRolesHaveTabularDigits) {
    for (TextRole role : {TextRole::display, TextRole::caption, TextRole::micro, TextRole::mono}) {
        const QFontMetricsF metrics(textRoleFont(role));
        for (QChar digit : QStringLiteral("023456789"))
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(QChar('1')))
                << int(role);
    }
}

// The glyphs a layout draws for `text`, in order.
QList<quint32> laidOutGlyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs += run.glyphIndexes();
    return glyphs;
}

// JetBrains Mono joins "--", "->", "=>", "!=" into one drawn sign; a command
// is shown as it was typed: each character its own glyph, as the font maps it.
TEST(TextRole, MonospacedTextIsDrawnAsTyped) {
    const QString command = QStringLiteral("git push --force && a->b => c != d <= e === f ## www");
    const QFont roles[] = {textRoleStyled(TextRole::mono), textRoleStyled(TextRole::monoSmall),
                           systemFont(13, QFont::Medium, FontDesign::monospaced)};
    for (const QFont& font : roles) {
        EXPECT_EQ(laidOutGlyphs(command, font), QRawFont::fromFont(font).glyphIndexesForString(command))
            << font.toString().toStdString();
    }
    // The check can tell: shaped as usual, the face does join them.
    QFont shaped = textRoleStyled(TextRole::mono);
    shaped.setStyleStrategy(QFont::PreferDefault);
    EXPECT_NE(laidOutGlyphs(command, shaped), QRawFont::fromFont(shaped).glyphIndexesForString(command));
    // Other roles keep their shaping (kerning, Inter's own alternates).
    EXPECT_FALSE(textRoleStyled(TextRole::body).styleStrategy() & QFont::PreferNoShaping);
}

// The same through QML: a role's text and an editable text given the role's font.
TEST(TextRole, MonospacedViewsKeepTheUnshapedFont) {
    test::QuickScene view;
    QQuickItem* root = view.load(R"(
import QtQuick
import Quillmet.Views
Column {
    RoleText { objectName: "mono"; role: TextRole.Mono; text: "git push --force" }
    RoleText { objectName: "small"; role: TextRole.MonoSmall; text: "a->b" }
    TextEdit { objectName: "edit"; font: TextRole.styled(TextRole.Mono); text: "x != y" }
    RoleText { objectName: "body"; role: TextRole.Body; text: "body" }
}
)",
                                 {200, 100});
    ASSERT_NE(root, nullptr) << view.errors.join("\n").toStdString();
    for (const char* name : {"mono", "small", "edit"})
        EXPECT_TRUE(view.find(name)->property("font").value<QFont>().styleStrategy() & QFont::PreferNoShaping)
            << name;
    EXPECT_FALSE(view.find("body")->property("font").value<QFont>().styleStrategy() & QFont::PreferNoShaping);
}

TEST(GlyphTable, EveryEntryIsTheNamedGlyphOfTheInstalledFont) {
    QFile css("/usr/share/fonts-materialdesignicons-webfont/css/materialdesignicons.css");
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(css.readAll());
    // Relies on the icon font being the last entry of AppFonts::files(); reordering that list
    // would test another font.
    const QRawFont font(AppFonts::files().last(), 24);
    ASSERT_TRUE(font.isValid());
    std::set<std::string_view> names;
    for (const GlyphEntry& entry : GlyphTable::entries) {
        // insert reports false for a symbol already seen, so a duplicate entry fails.
        EXPECT_TRUE(names.insert(entry.symbol).second) << entry.symbol;
        // Captures the hexadecimal code from the stylesheet rule of this glyph. Having ":before"
        // right after the name stops a name from matching a longer one that begins with it. The
        // name is passed with its length because a view need not end in a null character.
        const QRegularExpression rule(
            QStringLiteral("\\.mdi-%1:before\\s*\\{\\s*content:\\s*\"\\\\([0-9A-F]+)\"")
                .arg(QString::fromUtf8(entry.mdiName.data(), int(entry.mdiName.size()))));
        const auto match = rule.match(text);
        ASSERT_TRUE(match.hasMatch()) << entry.mdiName;
        EXPECT_EQ(match.captured(1).toUInt(nullptr, 16), entry.codepoint) << entry.symbol;
        EXPECT_TRUE(font.supportsCharacter(entry.codepoint)) << entry.symbol;
        // A mark of 0 means that the entry has none.
        if (entry.mark) EXPECT_TRUE(font.supportsCharacter(entry.mark)) << entry.symbol;
    }
    // Being a static_assert, this also requires the lookup to work at compile time.
    static_assert(GlyphTable::codepoint("gearshape") == 0xF493);
    // An unknown name makes at() throw, whereas find() returns null, which the next test relies
    // on.
    EXPECT_THROW(GlyphTable::at("no.such.symbol"), Error);
    EXPECT_EQ(GlyphTable::text("xmark"), QString(QChar(0xF156)));
}

// Every symbol named in the application's QML is in the table.
TEST(GlyphTable, EverySymbolNamedInTheViewsIsKnown) {
    // Three alternatives, each with its own group: a symbol property, the name inside a Glyph
    // block, and a call to Glyphs.text or Glyphs.mark. Only a literal directly after the colon or
    // parenthesis is seen, so names chosen by a conditional expression are not checked.
    const QRegularExpression named(QStringLiteral(
        R"re((?:systemImage|symbol|icon)\s*:\s*"([^"]*)"|Glyph\s*\{[^}]*?\bname\s*:\s*"([^"]*)"|)re"
        R"re(Glyphs\.(?:text|mark)\(\s*"([^"]*)")re"));
    int files = 0;
    QDirIterator it(QStringLiteral(QUILLMET_SOURCE_DIR "/app"), {"*.qml"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++files;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto match = named.globalMatch(source); match.hasNext();) {
            const auto found = match.next();
            for (int group = 1; group <= 3; ++group) {
                const QString name = found.captured(group);
                // A match fills one group and leaves the others empty; an empty literal in the QML
                // is skipped the same way.
                if (name.isEmpty()) continue;
                EXPECT_NE(GlyphTable::find(name.toStdString()), nullptr)
                    << name.toStdString() << " in " << file.fileName().toStdString();
            }
        }
    }
    // Without this, a wrong source directory would find no files and the test would pass having
    // checked nothing.
    EXPECT_GT(files, 10);
}

TEST(Motion, SpringsAreCriticallyDampedCurvesRunToRest) {
    EXPECT_EQ(MotionQml::criticalSpring(0), 0);
    EXPECT_EQ(MotionQml::criticalSpring(1), 1);
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
        const double x = MotionQml::criticalSpring(i / 100.0);
        EXPECT_GT(x, previous - 1e-12) << i; // never overshoots back
        EXPECT_LE(x, 1.0);
        previous = x;
    }
    // x(t) = 1 − (1 + ωt)e^(−ωt), ω = 2π / 0.35: at 0.1 s it is 0.5443.
    const double t = 0.1, omega = 2 * 3.14159265358979 / 0.35;
    const double expected = 1 - (1 + omega * t) * std::exp(-omega * t);
    // The spring takes progress from 0 to 1, so 0.1 s becomes 100 / 514, about 0.195. The
    // tolerance leaves room for the curve ending at exactly 1, where the plain formula has only
    // reached about 0.999 after 514 ms.
    EXPECT_NEAR(MotionQml::criticalSpring(t * 1000 / MotionQml::uiDuration()), expected, 0.003);
    EXPECT_EQ(MotionQml::uiDuration(), 514);
    EXPECT_EQ(MotionQml::valueDuration(), 735);
    EXPECT_EQ(MotionQml::reducedDuration(), 200);
    EXPECT_EQ(MotionQml::springEasing().type(), QEasingCurve::Custom);
    EXPECT_NEAR(MotionQml::springEasing().valueForProgress(0.5), MotionQml::criticalSpring(0.5), 1e-9);
    EXPECT_NEAR(MotionQml::easeInOut().valueForProgress(0.5), 0.5, 1e-3);
}

// At speed 0.25, a delay of 1600 becomes 1600 / 0.25 = 6400. The last check uses the same object
// after the speed is restored, so the speed must be read on each call; it also expects the saved
// speed to be 1.
TEST(Motion, DelaysAreDividedBySpeed) {
    const double saved = Motion::speed;
    Motion::speed = 0.25;
    MotionQml motion;
    EXPECT_DOUBLE_EQ(motion.scaled(1600), 6400);
    Motion::speed = saved;
    EXPECT_DOUBLE_EQ(motion.scaled(1600), 1600);
}

// A motion drawn from a stepped value changes only at the steps, and never
// rounds a running value down to nothing.
TEST(Motion, SteppedValuesRiseToTheNextStep) {
    // Values are raised to the next multiple of 1 / steps: 0.51 * 24 is 12.24, which gives 13/24.
    // Results are held between 0 and 1, and 0 steps returns the value unchanged.
    const struct {
        double value;
        int steps;
        double stepped;
    } cases[] = {
        {0, 24, 0},     {1e-6, 24, 1.0 / 24},  {1.0 / 24, 24, 1.0 / 24},
        {0.5, 24, 0.5}, {0.51, 24, 13.0 / 24}, {1, 24, 1},
        {1.2, 24, 1},   {-0.1, 24, 0},         {0.3, 0, 0.3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MotionQml::steppedValue(c.value, c.steps), c.stepped)
            << c.value << " in " << c.steps;
    // A pulse's eased progress over one cycle at 60 frames a second: at most
    // one redraw per step.
    std::set<double> drawn;
    for (int frame = 0; frame <= 96; ++frame)
        drawn.insert(MotionQml::steppedValue(MotionQml::easeOut().valueForProgress(frame / 96.0), 24));
    // 24 steps plus zero allow at most 25 distinct values over the 97 frames. The lower bound
    // makes sure that the pulse still passes through nearly all of them.
    EXPECT_LE(drawn.size(), 25u);
    EXPECT_GE(drawn.size(), 20u);
}

// The band's visible part equals the band clipped to the line: same place,
// same opacities where both exist.
TEST(ActivityLine, TheBandIsCutToTheLine) {
    // visible() is given only the line's width, so 60 must match the band width ActivityLineBand
    // uses itself.
    const double width = 200, band = 60;
    // x and visible place the part on the line. The rest describes its gradient: opacity at the
    // start, the peak's position as a fraction of the visible width, the peak's opacity and the
    // opacity at the end. The band starts at 260 * phase - 60, so phase 15/260 puts it at -45 with
    // its centre at -15; only its last 15 pixels show, falling from 0.5 to 0.
    const struct {
        double phase;
        double x, visible, start, peak, peakOpacity, end;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},               // just outside the leading edge
        {0.5, 100 - 30, 60, 0, 0.5, 1, 0},   // wholly on the line
        {30.0 / 260, 0, 30, 1, 0, 1, 0},     // half in: brightest at the edge
        {15.0 / 260, 0, 15, 0.5, 0, 0.5, 0}, // a quarter in: its front, fading to its tip
        {1, 0, 0, 0, 0, 0, 0},               // just past the trailing edge
    };
    for (const auto& c : cases) {
        const auto v = ActivityLineBand::visible(width, c.phase);
        EXPECT_NEAR(v.x, c.x, 1e-9) << c.phase;
        EXPECT_NEAR(v.width, c.visible, 1e-9) << c.phase;
        // With nothing visible the gradient has no meaning, so only position and width are
        // compared.
        if (c.visible == 0) continue;
        EXPECT_NEAR(v.startOpacity, c.start, 1e-9) << c.phase;
        EXPECT_NEAR(v.peak, c.peak, 1e-9) << c.phase;
        EXPECT_NEAR(v.peakOpacity, c.peakOpacity, 1e-9) << c.phase;
        EXPECT_NEAR(v.endOpacity, c.end, 1e-9) << c.phase;
    }
    // Everywhere across a sweep, the drawn gradient gives the band's own opacity.
    for (int i = 1; i < 260; ++i) {
        // i leaves out 0 and 260, where the visible width is 0: the loop below would then advance
        // by 0 and divide by 0.
        const double phase = i / 260.0, start = (width + band) * phase - band;
        const auto v = ActivityLineBand::visible(width, phase);
        for (double x = v.x; x <= v.x + v.width; x += v.width / 8) {
            const double t = (x - v.x) / v.width;
            // Rebuilds the drawn opacity from two straight legs, start to peak and peak to end.
            // With the peak at 0 the first leg has no length, so the peak's opacity is used
            // instead of dividing by 0.
            const double drawn =
                t <= v.peak
                    ? v.startOpacity + (v.peakOpacity - v.startOpacity) * (v.peak > 0 ? t / v.peak : 1)
                    : v.peakOpacity + (v.endOpacity - v.peakOpacity) * (t - v.peak) / (1 - v.peak);
            // The band's own opacity is a triangle, 0 at both tips and 1 in the middle: 15 pixels
            // into the 60 it is 1 - |0.5 - 1| = 0.5.
            const double own = std::max(0.0, 1 - std::abs(2 * (x - start) / band - 1));
            EXPECT_NEAR(drawn, own, 1e-9) << "phase " << phase << " at " << x;
        }
    }
    EXPECT_EQ(ActivityLineBand::visible(0, 0.5).width, 0);
}

} // namespace
} // namespace quillmet
