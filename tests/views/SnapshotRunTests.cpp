/*
 * Checks the snapshot mode end to end by running it in child processes and looking at what they
 * leave behind: exit status, error text, images and frame files. The fixture's run() starts this
 * same program with only the child test selected, and still() builds on it to make one image and
 * load it back. An environment variable tells the two roles apart. Each test has its own temporary
 * folder, which also serves as the child's home and working folder.
 */
#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "FrameRecorder.h"
#include "Snapshot.h"
#include "SnapshotRun.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>

#include <cstdlib>

namespace quillmet {
namespace {

// The snapshot mode itself runs in a child: this same test program started
// again with the launch options, which runs only the test below.
TEST(SnapshotRunChild, Run) {
    // run() sets this variable for its child. Without the check, an ordinary run of the whole
    // program would enter the snapshot mode here.
    if (std::getenv("QUILLMET_SNAPSHOT_CHILD") == nullptr) GTEST_SKIP() << "only in a child";
    runSnapshotMode(Snapshot::processArguments());
}

class SnapshotRunTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Standard error of the last child that ended in time; a timeout leaves the earlier text in
    // place.
    QString errors;

    // The child's exit status; -1 when it did not end in time.
    int run(const QStringList& options) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMET_SNAPSHOT_CHILD"), QStringLiteral("1"));
        // The demo data and any settings stay in the test's folder.
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(dir.path().string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           QString::fromStdString((dir / "config").string()));
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        // The filter keeps the child to one test. Without it the child would run the tests below
        // as well and start children of its own.
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("--gtest_filter=SnapshotRunChild.Run")} + options);
        // A child that hangs is killed and then waited for, so it is gone before the test's folder
        // is removed.
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            return -1;
        }
        errors = QString::fromUtf8(child.readAllStandardError());
        // After a crash the exit code means nothing, so a crash gives -1 like a timeout and cannot
        // pass for one of the expected statuses.
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    // Renders one still into the test's folder and loads it. A wrong status is a non-fatal failure
    // here, so the caller gets an image in either case, null when the file could not be read, and
    // must check that before reading pixels.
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
};

// Compares each channel on its own: with the default tolerance a wanted red of 158 accepts 134 to
// 182.
bool near(QRgb pixel, int red, int green, int blue, int tolerance = 24) {
    return std::abs(qRed(pixel) - red) <= tolerance && std::abs(qGreen(pixel) - green) <= tolerance &&
           std::abs(qBlue(pixel) - blue) <= tolerance;
}

TEST_F(SnapshotRunTest, PanelStillsLightAndDark) {
    const QImage light = still({}, QStringLiteral("panel-light.png"));
    ASSERT_FALSE(light.isNull());
    EXPECT_EQ(light.width(), 384 + 56);
    EXPECT_GT(light.height(), 300);
    // The light wallpaper's first colour at the top-left corner, opaque.
    EXPECT_TRUE(near(light.pixel(1, 1), 158, 191, 250)) << std::hex << light.pixel(1, 1);

    // The same corner is read under the dark options. Its wanted red is 20 against 158 before, far
    // more than the tolerance, so a light picture cannot pass as a dark one.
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
}

TEST_F(SnapshotRunTest, RecordsFramesWithTheirTimes) {
    const std::filesystem::path folder = dir / "rec";
    ASSERT_EQ(run({QStringLiteral("--snapshot"), QStringLiteral("unused.png"), QStringLiteral("--record"),
                   QString::fromStdString(folder.string()), QStringLiteral("--scenario"),
                   QStringLiteral("island"), QStringLiteral("--duration"), QStringLiteral("1")}),
              0)
        << errors.toStdString();
    const auto times = AtomicFile::read(folder / "times.txt");
    const auto fps = AtomicFile::read(folder / "fps.txt");
    ASSERT_TRUE(times && fps);
    // The last time has no newline after it, so there is one more frame than newlines: 6 newlines
    // mean 7 frames, numbered 0 to 6.
    const int frames = static_cast<int>(std::count(times->begin(), times->end(), '\n')) + 1;
    EXPECT_GT(frames, 5);
    // The last numbered frame exists and the next one does not, which ties the images on disk to
    // the listed times.
    EXPECT_TRUE(std::filesystem::exists(folder / FrameRecorder::frameName(frames - 1)));
    EXPECT_FALSE(std::filesystem::exists(folder / FrameRecorder::frameName(frames)));
    EXPECT_GT(std::stod(*fps), 5);
    const QImage first(QString::fromStdString((folder / FrameRecorder::frameName(0)).string()));
    EXPECT_EQ(first.size(), QSize(640, 320));
    // The relative path would land in the child's working folder, which is dir; a recording leaves
    // it unwritten.
    EXPECT_FALSE(std::filesystem::exists(dir / "unused.png"));
}

TEST_F(SnapshotRunTest, FailuresEndWithAStatus) {
    // An endless duration is refused with status 2 before the record folder is created.
    EXPECT_EQ(run({QStringLiteral("--snapshot"), QStringLiteral("x.png"), QStringLiteral("--duration"),
                   QStringLiteral("inf"), QStringLiteral("--record"), QStringLiteral("rec")}),
              2);
    EXPECT_TRUE(errors.contains(QStringLiteral("--duration"))) << errors.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "rec"));

    // These options are valid, but the image's folder does not exist, so the failure comes from
    // writing: status 1, with the file named in the errors.
    EXPECT_EQ(run({QStringLiteral("--snapshot"), QString::fromStdString((dir / "missing" / "x.png").string()),
                   QStringLiteral("--delay"), QStringLiteral("0")}),
              1);
    EXPECT_TRUE(errors.contains(QStringLiteral("x.png"))) << errors.toStdString();
}

#ifdef QUILLMET_APP_BINARY
// Starts the built application instead of this test program, so its own start-up is covered too.
// The test exists only in builds that define the binary's path.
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
