#include <gtest/gtest.h>

#include "AppModel.h"
#include "AtomicFile.h"
#include "FrameRecorder.h"
#include "QuickScene.h"
#include "Snapshot.h"
#include "SnapshotRun.h"
#include "TempDir.h"
#include "ThemeQml.h"
#include "ViewsModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQmlContext>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmet {
namespace {

// Whether `item` is drawn where it stands: shown, not empty, and inside every
// list or scrolling view around it, which draw nothing of what lies outside
// their own height (a row of a list left 0 high exists, but is not drawn).
bool drawn(const QQuickItem* item, const QQuickItem* root) {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
    for (const QQuickItem* view = item->parentItem(); view && view != root; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable")) continue;
        const QRectF place = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
        if (!QRectF(0, 0, view->width(), view->height()).contains(place)) return false;
    }
    return true;
}

// The snapshot mode itself runs in a child: this same test program started
// again with the launch options, which runs only the test below.
TEST(SnapshotRunChild, Run) {
    // An ordinary run of the whole program has no such variable, so it passes over this test and
    // never enters the snapshot mode itself.
    if (std::getenv("QUILLMET_SNAPSHOT_CHILD") == nullptr) GTEST_SKIP() << "only in a child";
    runSnapshotMode(Snapshot::processArguments());
}

// The panel of a still as a window on screen shows it once its animations are
// over, with the same demo data: the root's height and the places of the
// items the tests look for, then the window's picture of the root.
TEST(SnapshotRunChild, Settled) {
    const char* out = std::getenv("QUILLMET_SETTLED_CHILD");
    if (out == nullptr) GTEST_SKIP() << "only in a child";
    // Its text smoothed in grey, as snapshot mode draws it.
    smoothTextInGrey();
    const std::vector<std::string> arguments = Snapshot::processArguments();
    const Snapshot::Options options = Snapshot::options(arguments);
    AppModel& model = seedSnapshotStores(options, arguments);
    test::QuickScene scene;
    ThemeQml* theme = ViewsModule::theme(scene.engine());
    ASSERT_TRUE(theme);
    theme->setDark(options.dark);
    theme->setFlat(true);
    scene.engine().rootContext()->setContextProperty("demoModel", &model);
    scene.engine().rootContext()->setContextProperty("demoStore", &model.store());
    scene.engine().rootContext()->setContextProperty("demoUsage", &model.usage());
    const std::optional<std::string> kind = Snapshot::desktopScene(options.scenario);
    const QByteArray stores = QByteArray("dark: ") + (options.dark ? "true" : "false") +
                              "; model: demoModel; store: demoStore; usage: demoUsage";
    QQuickItem* root =
        kind ? scene.load("import QtQuick\nimport Quillmet.Snapshot\nDemoDesktop { kind: \"" +
                              QByteArray::fromStdString(*kind) + "\"; " + stores + " }\n",
                          QSize(1280, 800))
             : scene.load("import QtQuick\nimport Quillmet.Snapshot\nSnapshotRoot { " + stores + " }\n",
                          QSize(440, 1600));
    ASSERT_TRUE(root) << scene.errors.join("\n").toStdString();
    // Every spring of the panel is over well within this.
    QTest::qWait(2500);
    QString text = QStringLiteral("root 0 0 %1 %2\n").arg(root->width()).arg(root->height());
    for (const char* name : {"footer", "sessionRow_demo-c", "statCount", "list", "providerBlock2",
                             "removeFinished", "setupInstall", "pendingCard"}) {
        QQuickItem* item = scene.find(QString::fromLatin1(name));
        if (!item || !drawn(item, root)) continue;
        const QRectF place = item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
        text += QStringLiteral("%1 %2 %3 %4 %5\n")
                    .arg(QString::fromLatin1(name))
                    .arg(place.x())
                    .arg(place.y())
                    .arg(place.width())
                    .arg(place.height());
    }
    const QImage picture = scene.grab();
    const qreal ratio = picture.devicePixelRatio();
    picture.copy(QRectF(0, 0, root->width() * ratio, root->height() * ratio).toRect())
        .save(QString::fromLocal8Bit(out) + QStringLiteral(".png"));
    QFile file(QString::fromLocal8Bit(out) + QStringLiteral(".txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

class SnapshotRunTest : public ::testing::Test {
protected:
    test::TempDir dir;
    QString errors;
    // The children's runtime and temporary folders, to see what runs leave there.
    const std::filesystem::path runtime = dir / "runtime";
    const std::filesystem::path temporary = dir / "tmp";

    void SetUp() override {
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(temporary);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    }

    // The demo data, any settings and whatever a run writes aside stay in the test's folder.
    QProcessEnvironment childEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(dir.path().string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           QString::fromStdString((dir / "config").string()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary.string()));
        return environment;
    }

    // What runs left in a folder, by name: their own files, not those of the
    // desktop services that Qt may start on its own (a session bus, say).
    static std::vector<std::string> left(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("quillmet", 0) == 0) names.push_back(name);
        }
        return names;
    }

    // The child's exit status; -1 when it did not end in time.
    int run(const QStringList& options, const QString& filter = QStringLiteral("SnapshotRunChild.Run"),
            const QString& settledOut = {}) {
        QProcess child;
        QProcessEnvironment environment = childEnvironment();
        if (settledOut.isEmpty())
            environment.insert(QStringLiteral("QUILLMET_SNAPSHOT_CHILD"), QStringLiteral("1"));
        else
            environment.insert(QStringLiteral("QUILLMET_SETTLED_CHILD"), settledOut);
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("--gtest_filter=") + filter} + options);
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            return -1;
        }
        errors = QString::fromUtf8(child.readAllStandardError());
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    // Runs the snapshot mode with a short delay and loads the file it wrote. The status is checked
    // with EXPECT because ASSERT can only be used in functions returning void; the test goes on,
    // and callers have to check the image for null.
    QImage still(const QStringList& options, const QString& name) {
        const QString path = QString::fromStdString((dir / name.toStdString()).string());
        EXPECT_EQ(run(QStringList{QStringLiteral("--snapshot"), path, QStringLiteral("--delay"),
                                  QStringLiteral("0.3")} +
                      options),
                  0)
            << errors.toStdString();
        QImage image(path);
        // Kept for a look: the render folder of the build tree.
        if (!image.isNull()) image.save(QStringLiteral(QUILLMET_RENDER_DIR "/snapshot-") + name);
        return image;
    }

    // What the live window showed: the cropped picture, and rectangles in points measured from the
    // root's top-left corner.
    struct Settled {
        QImage picture;
        std::map<std::string, QRectF> places; // "root" and the items found
    };

    // The same panel settled in a window of its own (see SnapshotRunChild.Settled).
    Settled settled(const QStringList& options, const QString& name) {
        const QString out = QString::fromStdString((dir / ("settled-" + name.toStdString())).string());
        // The options are parsed just as for a still, so a --snapshot path is given, but the
        // Settled test saves its own output under the path passed in the environment.
        EXPECT_EQ(run(QStringList{QStringLiteral("--snapshot"), QStringLiteral("unused.png")} + options,
                      QStringLiteral("SnapshotRunChild.Settled"), out),
                  0)
            << errors.toStdString();
        Settled result;
        result.picture = QImage(out + QStringLiteral(".png"));
        QFile file(out + QStringLiteral(".txt"));
        // Without the text file the places stay empty, and the caller's check for "root" fails.
        if (!file.open(QIODevice::ReadOnly)) return result;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            // The text ends with a newline, so the last piece of the split is empty and is skipped
            // here. Item names must not contain spaces, or their lines would be dropped as well.
            if (fields.size() != 5) continue;
            result.places[fields[0].toStdString()] = QRectF(fields[1].toDouble(), fields[2].toDouble(),
                                                            fields[3].toDouble(), fields[4].toDouble());
        }
        return result;
    }
};

// The mean difference per channel of two pictures over a rectangle in points.
double meanDifference(const QImage& a, const QImage& b, const QRectF& points) {
    // The ratio of the first picture is used for both, so the two must have the same pixel
    // density. The rectangle is rounded outward to whole pixels and then clipped to the area both
    // pictures cover.
    const qreal ratio = a.devicePixelRatio();
    const QRect pixels =
        QRectF(points.topLeft() * ratio, points.size() * ratio).toAlignedRect() & a.rect() & b.rect();
    // 255 is the largest mean possible, so a rectangle outside the pictures fails the comparison
    // instead of passing as a perfect match.
    if (pixels.isEmpty()) return 255;
    double sum = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Three channels are averaged and alpha is ignored. If all 100 pixels of a 10 by 10 area
    // differ by 6 in red alone, the sum is 600 and the result 600 / 300 = 2.
    return sum / (3.0 * pixels.width() * pixels.height());
}

TEST_F(SnapshotRunTest, PanelStillsHoldTheWholeSettledPanel) {
    struct Case {
        QStringList options;
        std::vector<std::string> content; // items that must be in the still, where the panel puts them
        bool pending = true;
    };
    const Case cases[] = {
        {{}, {"sessionRow_demo-c", "statCount", "pendingCard", "footer"}},
        {{QStringLiteral("--dark")}, {"sessionRow_demo-c", "statCount", "footer"}},
        {{QStringLiteral("--tab"), QStringLiteral("journal")}, {"list", "footer"}},
        {{QStringLiteral("--tab"), QStringLiteral("limits")}, {"providerBlock2", "footer"}},
        {{QStringLiteral("--settings")}, {"removeFinished", "footer"}},
        {{QStringLiteral("--no-hooks")}, {"setupInstall", "sessionRow_demo-c", "footer"}},
        {{QStringLiteral("--no-pending")}, {"sessionRow_demo-c", "footer"}, false},
        // The panel inside a desktop scene, whole even where its content would
        // be taller than the scene.
        {{QStringLiteral("--scenario"), QStringLiteral("scene-tour")},
         {"sessionRow_demo-c", "statCount", "footer"}},
        {{QStringLiteral("--scenario"), QStringLiteral("scene-tour"), QStringLiteral("--tab"),
          QStringLiteral("limits")},
         {"footer"}},
    };
    for (const Case& c : cases) {
        const QString name =
            (c.options.isEmpty() ? QStringLiteral("default") : c.options.join("")).remove('-');
        SCOPED_TRACE(name.toStdString());
        const QImage image = still(c.options, QStringLiteral("whole-") + name + QStringLiteral(".png"));
        const Settled panel = settled(c.options, name);
        ASSERT_FALSE(image.isNull());
        ASSERT_FALSE(panel.picture.isNull());
        ASSERT_TRUE(panel.places.count("root"));
        const QRectF root = panel.places.at("root");
        const qreal ratio = image.devicePixelRatio();
        EXPECT_EQ(image.width(), static_cast<int>(root.width() * ratio));
        EXPECT_EQ(image.height(), static_cast<int>(root.height() * ratio));
        EXPECT_EQ(panel.places.count("pendingCard") == 1, c.pending);
        for (const std::string& item : c.content) {
            ASSERT_TRUE(panel.places.count(item)) << item << " is not in the settled panel";
            const QRectF place = panel.places.at(item);
            EXPECT_TRUE(root.contains(place)) << item;
            // What the still shows there is what the settled panel shows.
            EXPECT_LT(meanDifference(image, panel.picture, place), 6) << item;
        }
    }
}

// Compares each channel on its own and leaves alpha out. With the default tolerance, an expected
// red of 158 accepts 134 to 182.
bool near(QRgb pixel, int red, int green, int blue, int tolerance = 24) {
    return std::abs(qRed(pixel) - red) <= tolerance && std::abs(qGreen(pixel) - green) <= tolerance &&
           std::abs(qBlue(pixel) - blue) <= tolerance;
}

TEST_F(SnapshotRunTest, PanelStillsLightAndDark) {
    const QImage light = still({}, QStringLiteral("panel-light.png"));
    ASSERT_FALSE(light.isNull());
    // 384 + 56 is 440, the width of the window in which the Settled test loads the panel.
    EXPECT_EQ(light.width(), 384 + 56);
    EXPECT_GT(light.height(), 300);
    // The light wallpaper's first colour at the top-left corner, opaque.
    EXPECT_TRUE(near(light.pixel(1, 1), 158, 191, 250)) << std::hex << light.pixel(1, 1);

    const QImage dark = still({QStringLiteral("--dark"), QStringLiteral("--tab"), QStringLiteral("limits")},
                              QStringLiteral("panel-dark-limits.png"));
    ASSERT_FALSE(dark.isNull());
    EXPECT_TRUE(near(dark.pixel(1, 1), 20, 26, 56)) << std::hex << dark.pixel(1, 1);
}

TEST_F(SnapshotRunTest, IslandStillShowsTheAlert) {
    const QImage island =
        still({QStringLiteral("--island"), QStringLiteral("low")}, QStringLiteral("island-low.png"));
    ASSERT_FALSE(island.isNull());
    EXPECT_EQ(island.size(), QSize(480, 284));
    // The black island hangs at the top centre, 24 below the edge.
    EXPECT_TRUE(near(island.pixel(240, 40), 0, 0, 0, 30)) << std::hex << island.pixel(240, 40);
    // Its title, white on black, is smoothed in grey: no subpixel colour at
    // the edges of its letters.
    const qreal ratio = island.devicePixelRatio();
    const QRect title = QRectF(100 * ratio, 42 * ratio, 150 * ratio, 16 * ratio).toRect();
    int lit = 0, coloured = 0;
    for (int y = title.top(); y <= title.bottom(); ++y) {
        for (int x = title.left(); x <= title.right(); ++x) {
            const QRgb p = island.pixel(x, y);
            const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
            const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
            if (high > 128) ++lit;
            if (high - low > 40) ++coloured;
        }
    }
    EXPECT_GT(lit, 100) << "no title where it should be";
    EXPECT_EQ(coloured, 0);
}

TEST_F(SnapshotRunTest, RecordsFramesWithTheirTimesAndTheCardsEntrance) {
    const std::filesystem::path folder = dir / "rec";
    // Frames of an earlier recording into the same folder go first.
    std::filesystem::create_directories(folder);
    for (int n = 0; n < 400; n += 7)
        AtomicFile::write(folder / FrameRecorder::frameName(n), "old");
    // The request card comes at 0.6 s and has come to rest well within 1.5 s.
    ASSERT_EQ(run({QStringLiteral("--snapshot"), QStringLiteral("unused.png"), QStringLiteral("--record"),
                   QString::fromStdString(folder.string()), QStringLiteral("--scenario"),
                   QStringLiteral("island"), QStringLiteral("--duration"), QStringLiteral("1.5")}),
              0)
        << errors.toStdString();
    const auto times = AtomicFile::read(folder / "times.txt");
    const auto fps = AtomicFile::read(folder / "fps.txt");
    ASSERT_TRUE(times && fps);
    std::vector<double> stamps;
    for (const QByteArray& line : QByteArray::fromStdString(*times).split('\n'))
        stamps.push_back(line.toDouble());
    const int frames = static_cast<int>(stamps.size());
#if defined(__SANITIZE_ADDRESS__)
    // Built with the sanitizers, drawing is many times slower: a frame rate
    // says nothing there, only that frames and their times agree.
    constexpr int fewest = 1;
    constexpr double slowest = 0;
#else
    constexpr int fewest = 9;
    constexpr double slowest = 5;
#endif
    EXPECT_GE(frames, fewest);
    EXPECT_TRUE(std::filesystem::exists(folder / FrameRecorder::frameName(frames - 1)));
    EXPECT_FALSE(std::filesystem::exists(folder / FrameRecorder::frameName(frames)));
    EXPECT_FALSE(std::filesystem::exists(folder / FrameRecorder::frameName(399)));
    EXPECT_GT(std::stod(*fps), slowest);
    const QImage first(QString::fromStdString((folder / FrameRecorder::frameName(0)).string()));
    EXPECT_EQ(first.size(), QSize(640, 320));
    EXPECT_FALSE(std::filesystem::exists(dir / "unused.png"));

#if !defined(__SANITIZE_ADDRESS__)
    // How far each frame has gone from the empty island towards the card at
    // rest, over the card's place: 0 before it comes, 1 once it has come.
    const QImage last(QString::fromStdString((folder / FrameRecorder::frameName(frames - 1)).string()));
    const QRectF card(80, 0, 480, 200);
    const double whole = meanDifference(first, last, card);
    ASSERT_GT(whole, 20) << "no card in the last frame";
    std::vector<std::pair<double, double>> arrival; // stamp, share of the way
    for (int n = 0; n < frames; ++n) {
        const QImage frame(QString::fromStdString((folder / FrameRecorder::frameName(n)).string()));
        const double share = meanDifference(first, frame, card) / whole;
        if (share > 0.02 && (arrival.empty() || stamps[n] - arrival.front().first <= 0.35))
            arrival.emplace_back(stamps[n], share);
    }
    // The card grows in over several frames rather than being there at once.
    ASSERT_GE(arrival.size(), 3u);
    EXPECT_LT(arrival.front().second, 0.6);
    int growing = 0;
    for (size_t i = 1; i < arrival.size(); ++i)
        if (arrival[i].second > arrival[i - 1].second + 0.02) ++growing;
    EXPECT_GE(growing, 2);
    EXPECT_GE(arrival.front().first, 0.55); // not before the scenario shows it
#endif
}

TEST_F(SnapshotRunTest, FailuresEndWithAStatus) {
    EXPECT_EQ(run({QStringLiteral("--snapshot"), QStringLiteral("x.png"), QStringLiteral("--duration"),
                   QStringLiteral("inf"), QStringLiteral("--record"), QStringLiteral("rec")}),
              2);
    EXPECT_TRUE(errors.contains(QStringLiteral("--duration"))) << errors.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "rec"));

    EXPECT_EQ(run({QStringLiteral("--snapshot"), QString::fromStdString((dir / "missing" / "x.png").string()),
                   QStringLiteral("--delay"), QStringLiteral("0")}),
              1);
    EXPECT_TRUE(errors.contains(QStringLiteral("x.png"))) << errors.toStdString();
}

#ifdef QUILLMET_APP_BINARY
// The application itself, started with these arguments in the test's folders.
class SnapshotAppTest : public SnapshotRunTest {
protected:
    QByteArray errorOutput;

    std::unique_ptr<QProcess> start(const QStringList& arguments) {
        auto app = std::make_unique<QProcess>();
        app->setProcessEnvironment(childEnvironment());
        app->setWorkingDirectory(QString::fromStdString(dir.path().string()));
        app->start(QStringLiteral(QUILLMET_APP_BINARY), arguments);
        return app;
    }

    // The exit status; -1 when it crashed or did not end in time.
    int runApp(const QStringList& arguments) {
        const auto app = start(arguments);
        if (!app->waitForFinished(60000)) {
            app->kill();
            app->waitForFinished();
            return -1;
        }
        errorOutput = app->readAllStandardError();
        return app->exitStatus() == QProcess::NormalExit ? app->exitCode() : -1;
    }
};

TEST_F(SnapshotAppTest, RecordingFailuresNameTheirPathAndEndWithStatusOne) {
    const std::filesystem::path file = dir / "taken.png";
    AtomicFile::write(file, "x");
    const std::filesystem::path blockedFrame = dir / "frames";
    std::filesystem::create_directories(blockedFrame / FrameRecorder::frameName(0) / "inside");
    struct Case {
        std::filesystem::path folder;
        std::string message; // what the error output begins with
    };
    const Case cases[] = {
        {file, "Quillmet: the record folder could not be made: " + file.string() + " ("},
        {file / "below",
         "Quillmet: the record folder could not be made: " + (file / "below").string() + " ("},
        {blockedFrame, "Quillmet: a frame could not be written: " +
                           (blockedFrame / FrameRecorder::frameName(0)).string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(
            runApp({QStringLiteral("--snapshot"), QStringLiteral("unused.png"), QStringLiteral("--record"),
                    QString::fromStdString(c.folder.string()), QStringLiteral("--scenario"),
                    QStringLiteral("island"), QStringLiteral("--duration"), QStringLiteral("0.2"),
                    QStringLiteral("--lang"), QStringLiteral("en")}),
            1);
        EXPECT_EQ(errorOutput.toStdString().rfind(c.message, 0), 0u) << errorOutput.toStdString();
        EXPECT_EQ(AtomicFile::read(file), "x");
        // The run's private folder went with it.
        EXPECT_EQ(left(runtime), std::vector<std::string>{});
    }
}

TEST_F(SnapshotAppTest, RefusedOptionsAreWordedInTheRunsLanguage) {
    const QStringList refused{QStringLiteral("--snapshot"), QStringLiteral("x.png"),
                              QStringLiteral("--record"),   QStringLiteral("rec"),
                              QStringLiteral("--scale"),    QStringLiteral("0")};
    EXPECT_EQ(runApp(refused + QStringList{QStringLiteral("--lang"), QStringLiteral("en")}), 2);
    EXPECT_EQ(errorOutput.toStdString(),
              "Quillmet: value refused for --scale: 0 (expected: a finite number above 0, up to 8)\n");
    EXPECT_EQ(runApp(refused + QStringList{QStringLiteral("--lang"), QStringLiteral("fr")}), 2);
    EXPECT_EQ(
        errorOutput.toStdString(),
        "Quillmet : valeur refusée pour --scale : 0 (attendu : un nombre fini au-dessus de 0, jusqu’à 8)\n");
    EXPECT_EQ(runApp({QStringLiteral("--snapshot"), QStringLiteral("x.png"), QStringLiteral("--delay"),
                      QStringLiteral("-1"), QStringLiteral("--lang"), QStringLiteral("en")}),
              2);
    EXPECT_EQ(errorOutput.toStdString(),
              "Quillmet: value refused for --delay: -1 (expected: a finite number from 0 to 3600)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "rec"));
}

// Snapshot mode takes the stored language but never touches the user's
// settings file: a damaged one stays where it is, for the live app to tell.
TEST_F(SnapshotAppTest, TheUsersSettingsFileIsOnlyRead) {
    const std::filesystem::path settings = dir / "config" / "Quillmet" / "Quillmet.json";
    const QStringList refused{QStringLiteral("--snapshot"), QStringLiteral("x.png"),
                              QStringLiteral("--record"),   QStringLiteral("rec"),
                              QStringLiteral("--scale"),    QStringLiteral("0")};
    test::writeFile(settings, R"({"appLanguage": "fr", "waitSeconds": 30})");
    EXPECT_EQ(runApp(refused), 2);
    EXPECT_EQ(errorOutput.toStdString().rfind("Quillmet : valeur refusée pour --scale", 0), 0u)
        << errorOutput.toStdString();

    const std::string damaged = "{\"appLanguage\": \"fr\", \"waitSeconds\": 1e400}";
    test::writeFile(settings, damaged);
    EXPECT_EQ(runApp(refused), 2);
    EXPECT_EQ(test::readFile(settings), damaged);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(settings.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Quillmet.json"});
}

TEST_F(SnapshotAppTest, RunsSideBySideLeaveNothingBehind) {
    // Four stills at once, in one runtime folder; then one with none, in the temporary folder.
    std::vector<std::unique_ptr<QProcess>> apps;
    for (int n = 0; n < 4; ++n)
        apps.push_back(start({QStringLiteral("--snapshot"),
                              QString::fromStdString((dir / ("still" + std::to_string(n) + ".png")).string()),
                              QStringLiteral("--delay"), QStringLiteral("0.2")}));
    for (const auto& app : apps) {
        ASSERT_TRUE(app->waitForFinished(60000));
        EXPECT_EQ(app->exitCode(), 0) << app->readAllStandardError().toStdString();
    }
    EXPECT_EQ(left(runtime), std::vector<std::string>{});
    QProcessEnvironment withoutRuntime = childEnvironment();
    withoutRuntime.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess app;
    app.setProcessEnvironment(withoutRuntime);
    app.start(QStringLiteral(QUILLMET_APP_BINARY),
              {QStringLiteral("--snapshot"), QString::fromStdString((dir / "still4.png").string()),
               QStringLiteral("--delay"), QStringLiteral("0.2")});
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    EXPECT_EQ(left(temporary), std::vector<std::string>{});
    for (int n = 0; n < 5; ++n)
        EXPECT_FALSE(
            QImage(QString::fromStdString((dir / ("still" + std::to_string(n) + ".png")).string())).isNull())
            << n;
}

TEST_F(SnapshotAppTest, ARunStoppedFromOutsideLeavesNothingBehind) {
    const auto app = start({QStringLiteral("--snapshot"), QStringLiteral("late.png"),
                            QStringLiteral("--delay"), QStringLiteral("60")});
    // Its private folder holds the demo journal once its stores are filled.
    const auto journalWritten = [&] {
        const std::vector<std::string> names = left(runtime);
        return names.size() == 1 &&
               std::filesystem::exists(runtime / names[0] / "quillmet-demo-journal.jsonl");
    };
    QElapsedTimer wall;
    wall.start();
    while (!journalWritten() && wall.elapsed() < 30000)
        app->waitForFinished(20);
    ASSERT_TRUE(journalWritten());
    EXPECT_EQ(left(runtime)[0].rfind("quillmet-demo-", 0), 0u);
    app->terminate();
    ASSERT_TRUE(app->waitForFinished(10000));
    EXPECT_EQ(app->exitStatus(), QProcess::CrashExit); // ended by the signal, as it asked
    EXPECT_EQ(left(runtime), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(dir / "late.png"));
}

TEST_F(SnapshotRunTest, TheApplicationInSnapshotModeStartsNoServer) {
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(dir.path().string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((dir / "config").string()));
    app.setProcessEnvironment(environment);
    const QString path = QString::fromStdString((dir / "still.png").string());
    app.start(QStringLiteral(QUILLMET_APP_BINARY),
              {QStringLiteral("--snapshot"), path, QStringLiteral("--delay"), QStringLiteral("0.2")});
    ASSERT_TRUE(app.waitForFinished(60000)) << "still running";
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    EXPECT_FALSE(QImage(path).isNull());
    // No support folder was prepared: no token, no port, no relay, no listener.
    EXPECT_FALSE(std::filesystem::exists(dir / ".quillmet" / "port"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".quillmet" / "token"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".quillmet" / "hook.sh"));
}
#endif

} // namespace
} // namespace quillmet
