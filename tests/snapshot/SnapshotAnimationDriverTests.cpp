#include <gtest/gtest.h>

#include "DemoData.h"
#include "FixedAccessibilitySettings.h"
#include "IslandGeometry.h"
#include "IslandModel.h"
#include "SessionStore.h"
#include "SnapshotAnimationDriver.h"
#include "SnapshotRun.h"
#include "SnapshotRunHost.h"
#include "TempDir.h"
#include "ThemeQml.h"
#include "UsageStore.h"
#include "ViewsModule.h"
#include "platform/ManualClock.h"
#include "support/DemoStores.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantAnimation>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace quillmet {
namespace {

// Runs the event loop for `ms` wall milliseconds.
void spin(int ms) {
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::unique_ptr<QVariantAnimation> animation(int ms) {
    auto made = std::make_unique<QVariantAnimation>();
    made->setDuration(ms);
    made->setStartValue(0.0);
    made->setEndValue(1.0);
    return made;
}

// Qt stops the driver whenever nothing animates; what starts afterwards must
// start from its beginning, however long the driver has lived or stood still.
TEST(SnapshotAnimationDriver, AnAnimationAfterAnIdleSpellPlaysFromItsStart) {
    SnapshotAnimationDriver driver;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        spin(round == 0 ? 50 : 400); // nothing animates
        const auto running = animation(1000);
        running->start();
        QElapsedTimer wall;
        wall.start();
        spin(120);
        EXPECT_EQ(running->state(), QAbstractAnimation::Running);
        EXPECT_GT(running->currentTime(), 0);
        // Never ahead of the wall clock, give or take a tick.
        EXPECT_LE(running->currentTime(), wall.elapsed() + SnapshotAnimationDriver::tickMs);
        running->stop();
        spin(50);
        EXPECT_FALSE(driver.isRunning());
    }
}

TEST(SnapshotAnimationDriver, SkipsMoveWhatRunsAndSaveNothingForLater) {
    SnapshotAnimationDriver driver;
    driver.skip(5000); // nothing runs: nothing moves, now or later
    const auto running = animation(2000);
    running->start();
    QElapsedTimer wall;
    wall.start();
    while (!driver.isRunning() && wall.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(driver.isRunning());
    driver.skip(600);
    EXPECT_GE(running->currentTime(), 600);
    EXPECT_LE(running->currentTime(), 600 + wall.elapsed() + SnapshotAnimationDriver::tickMs);
    EXPECT_EQ(running->state(), QAbstractAnimation::Running);
}

// The island as snapshot mode films it: the real view on the snapshot clock,
// drawn by the off-screen host, after an idle spell.
class IslandOnTheSnapshotClock : public ::testing::Test {
protected:
    test::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<UsageStore> usage;
    std::unique_ptr<SnapshotAnimationDriver> driver;
    std::unique_ptr<QQmlEngine> engine;
    FixedAccessibilitySettings accessibility;
    std::unique_ptr<IslandModel> island;
    IslandGeometry geometry{false, 0};
    std::unique_ptr<SnapshotRunHost> host;

    void SetUp() override {
        smoothTextInGrey();
        store = test::demoSessionStore(clock, defaults, dir / "journal.jsonl");
        usage = test::demoUsageStore(clock, defaults);
        DemoData::seedDemo(*store, false);

        driver = std::make_unique<SnapshotAnimationDriver>();
        engine = std::make_unique<QQmlEngine>();
        ViewsModule::prepare(*engine);
        ViewsModule::setAccessibilitySettings(*engine, &accessibility);
        if (ThemeQml* theme = ViewsModule::theme(*engine)) theme->setFlat(true);
        island = std::make_unique<IslandModel>(*store, *usage,
                                               IslandModel::Environment{clock, [](const AgentSession&) {}});
        host = std::make_unique<SnapshotRunHost>();
        QQmlComponent component(engine.get());
        component.setData("import Quillmet.Snapshot\nSnapshotRoot {}\n",
                          QUrl(QStringLiteral("qrc:/quillmet/SnapshotHost.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("island"), true},
             {QStringLiteral("islandModel"), QVariant::fromValue<QObject*>(island.get())},
             {QStringLiteral("geometry"), QVariant::fromValue<QObject*>(&geometry)}}));
        ASSERT_TRUE(qobject_cast<QQuickItem*>(root.get())) << component.errorString().toStdString();
        host->setRoot(std::unique_ptr<QQuickItem>(static_cast<QQuickItem*>(root.release())));
        // As a film starts: whatever the view plays on coming up, played ahead.
        host->settle([this](int ms) { driver->skip(ms); }, SnapshotAnimationDriver::tickMs, 1000, 10000);
    }

    void TearDown() override {
        host.reset();
        island.reset();
        engine.reset();
    }

    QQuickItem* find(const char* name) const {
        return host->root()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    // After a while with nothing on screen, as between two of a film's events.
    void alertAfterAnIdleSpell(UsageAlert::Kind kind) {
        spin(400);
        ASSERT_FALSE(driver->isRunning());
        usage->setAlerts({DemoData::alert(kind, clock->now())});
    }
};

TEST_F(IslandOnTheSnapshotClock, AnAlertArrivesThenRollsItsNumberFromTheOldValue) {
    struct Sample {
        qint64 at;
        double progress;
        std::string number, previous;
    };
    std::vector<Sample> samples;
    alertAfterAnIdleSpell(UsageAlert::Kind::low); // 53 % left before, 47 % now
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 1500) {
        spin(10);
        QQuickItem* card = find("alertCard");
        QQuickItem* number = find("alertNumber");
        QQuickItem* previous = find("alertPreviousNumber");
        ASSERT_TRUE(card && number && previous);
        samples.push_back({wall.elapsed(), card->property("progress").toDouble(),
                           number->property("text").toString().toStdString(),
                           previous->isVisible() ? previous->property("text").toString().toStdString() : ""});
    }
    const auto during = [&](qint64 from, qint64 to) {
        std::vector<Sample> found;
        std::copy_if(samples.begin(), samples.end(), std::back_inserter(found),
                     [&](const Sample& s) { return s.at >= from && s.at < to; });
        return found;
    };

    // The card comes in over several frames.
    const std::vector<Sample> arriving = during(0, 200);
    ASSERT_GE(arriving.size(), 2u);
    EXPECT_LT(arriving.front().progress, 0.9);
    EXPECT_LT(arriving.front().progress, arriving.back().progress);
    // For its first 0.3 s it reads the old value, alone.
    for (const Sample& s : during(0, 300)) {
        EXPECT_EQ(s.number, "53") << s.at;
        EXPECT_EQ(s.previous, "") << s.at;
    }
    // Then the old value slides out as the new one comes in.
    const std::vector<Sample> rolling = during(380, 800);
    EXPECT_TRUE(std::any_of(rolling.begin(), rolling.end(),
                            [](const Sample& s) { return s.number == "47" && s.previous == "53"; }));
    for (const Sample& s : rolling)
        EXPECT_TRUE(s.previous == "" || s.previous == "53") << s.at << " " << s.previous;
    // And rests on it.
    ASSERT_FALSE(samples.empty());
    EXPECT_DOUBLE_EQ(samples.back().progress, 1);
    EXPECT_EQ(samples.back().number, "47");
    EXPECT_EQ(samples.back().previous, "");
}

// Reddish pixels: the critical outline and its glow.
int redPixels(const QImage& frame) {
    int count = 0;
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (qRed(p) > 150 && qRed(p) - qGreen(p) > 90 && qRed(p) - qBlue(p) > 60) ++count;
        }
    }
    return count;
}

TEST_F(IslandOnTheSnapshotClock, TheCriticalOutlinePulses) {
    struct Frame {
        qint64 at;
        int red;
    };
    std::vector<Frame> frames;
    alertAfterAnIdleSpell(UsageAlert::Kind::critical);
    QElapsedTimer wall;
    wall.start();
    // Unlit until 0.35 s and 1.2 s have passed; the first pulse is at its
    // height at 2.25 s and down again by 2.95 s.
    spin(300);
    while (wall.elapsed() < 3100) {
        const qint64 at = wall.elapsed();
        frames.push_back({at, redPixels(host->grab(1.0))});
        spin(30);
    }
    // The red counts of the frames drawn from `from` to `to` (ms after the alert came).
    const auto counts = [&](qint64 from, qint64 to) {
        std::vector<int> found;
        for (const Frame& f : frames)
            if (f.at >= from && f.at < to) found.push_back(f.red);
        return found;
    };
    const std::vector<int> unlit = counts(300, 1450), top = counts(1950, 2550), after = counts(2850, 3100);
    ASSERT_FALSE(unlit.empty() || top.empty() || after.empty());
    const int quiet = *std::max_element(unlit.begin(), unlit.end());
    const int height = *std::max_element(top.begin(), top.end());
    const int fallen = *std::min_element(after.begin(), after.end());
    // The outline's glow is hundreds of pixels at its height, none at rest.
    EXPECT_GT(height, quiet + 500);
    EXPECT_LT(fallen, height - 500);
}

} // namespace
} // namespace quillmet
