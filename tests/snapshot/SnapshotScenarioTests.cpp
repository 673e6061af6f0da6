#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "DemoData.h"
#include "FrameRecorder.h"
#include "Scenario.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "UsageStore.h"
#include "platform/ManualClock.h"
#include "support/DemoStores.h"

#include <QCoreApplication>
#include <QImage>

#include <deque>

namespace quillmet {
namespace {

using Kind = ScenarioAction::Kind;

TEST(Scenario, TimelinesFollowTheTable) {
    struct Case {
        const char* name;
        std::vector<ScenarioAction> setUp;
        std::vector<TimedAction> timeline;
    };
    // Most scenarios begin by clearing the demo requests. "tabs" and "scene-tour" do not, so the
    // demo request remains there.
    const ScenarioAction empty{Kind::emptyPending, ""};
    const Case cases[] = {
        {"scene-permission", {empty}, {{2.8, {Kind::showRequest, "R"}}, {4.95, {Kind::allowRequest, "R"}}}},
        {"scene-critical", {empty}, {{1.2, {Kind::criticalAlert, ""}}, {6.7, {Kind::dismiss, ""}}}},
        {"scene-journal", {empty, {Kind::tab, "journal"}}, {}},
        {"scene-tour",
         {{Kind::tab, "agents"}},
         {{2.0, {Kind::tab, "journal"}}, {4.2, {Kind::tab, "limits"}}}},
        {"scene-away",
         {empty},
         {{1.2, {Kind::showRequest, "R"}},
          {3.6, {Kind::allowRequest, "R"}},
          {6.8, {Kind::criticalAlert, ""}},
          {9.8, {Kind::dismiss, ""}}}},
        {"island", {empty}, {{0.6, {Kind::showRequest, "R2"}}, {3.0, {Kind::allowRequest, "R2"}}}},
        {"alerts", {empty}, {{0.5, {Kind::queueDemoAlerts, ""}}}},
        {"tabs", {{Kind::tab, "agents"}}, {{1.6, {Kind::tab, "journal"}}, {3.6, {Kind::tab, "limits"}}}},
        {"", {}, {}},
        {"unknown", {}, {}},
    };
    // The last two rows fix the rule for names without a script: an empty or unknown name gives a
    // scenario with no actions, not an error.
    for (const Case& c : cases) {
        const Scenario scenario = Scenario::named(c.name);
        EXPECT_EQ(scenario.setUp, c.setUp) << c.name;
        EXPECT_EQ(scenario.timeline, c.timeline) << c.name;
    }
    const Scenario alerts = Scenario::named("scene-alerts");
    EXPECT_EQ(alerts.alertDuration, 3.2);
    EXPECT_EQ(alerts.criticalAlertDuration, 5.0);
    // The alert comes at 1.2 and its dismissal at 6.7, a gap of 5.5. A duration of 60 outlasts
    // that, so the timeline decides when the alert goes.
    EXPECT_EQ(Scenario::named("scene-critical").criticalAlertDuration, 60);
    EXPECT_FALSE(Scenario::named("alerts").alertDuration);
}

TEST(Scenario, ActionsDueBetweenFilmTimes) {
    const Scenario away = Scenario::named("scene-away");
    // The length is the time of the last action.
    EXPECT_DOUBLE_EQ(away.length(), 9.8);
    EXPECT_EQ(away.dueBetween(0, 1.2).size(), 1u);
    EXPECT_EQ(away.dueBetween(1.2, 5).size(), 1u); // from is excluded, to included
    EXPECT_EQ(away.dueBetween(0, 5).size(), 2u);   // a 5 s recording ends before 6.8 and 9.8
    // With the start excluded and the end included, calls over adjoining spans such as 0 to 1.2
    // and 1.2 to 5 return each action once. The action at 9.8 belongs to the span ending there, so
    // nothing is due after it.
    EXPECT_TRUE(away.dueBetween(9.8, 100).empty());
}

class ScenarioPlayerTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Shared by both stores and the player. These tests do not move it on, which is why a deadline
    // can be compared exactly.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<UsageStore> usage;
    std::vector<std::string> tabs;

    void SetUp() override {
        store = test::demoSessionStore(clock, defaults, dir / "journal.jsonl");
        usage = test::demoUsageStore(clock, defaults);
        DemoData::seedDemo(*store, true);
    }
};

TEST_F(ScenarioPlayerTest, IslandTimelineShowsAndAllowsItsRequest) {
    ScenarioPlayer player(
        *store, *usage, [this](const std::string& tab) { tabs.push_back(tab); }, clock->now());
    std::vector<std::pair<double, std::function<void()>>> scheduled;
    // Collects the work with its wall time instead of running it, so the test can look at the
    // stores between the steps.
    player.start(Scenario::named("island"), 0.5, [&](double wall, std::function<void()> work) {
        scheduled.emplace_back(wall, std::move(work));
    });
    // Set-up: the pending list emptied, demo-a left waiting for permission.
    EXPECT_TRUE(store->pending().empty());
    EXPECT_EQ(store->sessions().at("demo-a").state, AgentState::waitingPermission);
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_DOUBLE_EQ(scheduled[0].first, 1.2); // film 0.6 at half speed
    // The wall time is the film time divided by the speed, 3.0 / 0.5 = 6.0. It counts from the
    // start, not from the previous action.
    EXPECT_DOUBLE_EQ(scheduled[1].first, 6.0);

    // The request has to be shown before the allow step runs, since that step answers the pending
    // request.
    scheduled[0].second();
    ASSERT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(store->pending()[0].sessionID, "demo-a");
    // The clock has stood still since the request was made, so what remains is its full 60
    // seconds.
    EXPECT_DOUBLE_EQ(std::chrono::duration<double>(store->pending()[0].deadline - clock->now()).count(), 60);

    scheduled[1].second();
    EXPECT_TRUE(store->pending().empty());
    ASSERT_TRUE(store->lastDecision());
    EXPECT_TRUE(store->lastDecision()->allowed);
    // The demo counts (day "demo") restart for today before counting the allow.
    EXPECT_NE(store->stats().day, "demo");
    EXPECT_EQ(store->stats().allowedFromBar, 1);
    EXPECT_EQ(store->journal().back().decision, JournalEntry::Decision::allowed);
}

TEST_F(ScenarioPlayerTest, TabsAndAlerts) {
    ScenarioPlayer player(
        *store, *usage, [this](const std::string& tab) { tabs.push_back(tab); }, clock->now());
    std::vector<std::function<void()>> scheduled;
    player.start(Scenario::named("tabs"), 1,
                 [&](double, std::function<void()> work) { scheduled.push_back(work); });
    for (auto& work : scheduled)
        work();
    // "agents" comes from the set-up, which start() applies immediately; the other two come from
    // the scheduled work, run in timeline order.
    EXPECT_EQ(tabs, (std::vector<std::string>{"agents", "journal", "limits"}));
    EXPECT_EQ(store->pending().size(), 1u); // "tabs" keeps the demo request

    // apply() carries out a single action directly, without a timeline or the scheduler.
    player.apply({Kind::criticalAlert, ""});
    ASSERT_EQ(usage->alerts().size(), 1u);
    EXPECT_EQ(usage->alerts()[0].kind, UsageAlert::Kind::critical);
    player.apply({Kind::dismiss, ""});
    EXPECT_TRUE(usage->alerts().empty());
}

// A recording against a fake wall clock: every capture costs `cost` seconds and
// the scheduler jumps the clock forward instead of waiting.
class RecorderTest : public ::testing::Test {
protected:
    test::TempDir dir;
    double wall = 0;
    double cost = 0.01;
    double speed = 1;
    bool failCaptures = false;
    std::deque<std::pair<double, std::function<void()>>> queue;
    // Empty until the recorder reports its end, so a recording that never finishes fails the
    // checks for 0 instead of looking like a success.
    std::optional<int> status;
    std::string message;

    // The functions hold a pointer to the fixture, so one recorder shares wall, queue and status
    // with the test. Film time is wall time scaled by the speed plus 0.25; the offset makes a
    // stamp taken from the wrong clock stand out.
    FrameRecorder::Environment environment() {
        return FrameRecorder::Environment{
            [this] { return wall; },
            [this] { return wall * speed + 0.25; },
            [this] {
                // Time passes even when the capture fails; otherwise failed captures would look
                // free.
                wall += cost;
                if (failCaptures) return QImage();
                QImage image(4, 3, QImage::Format_ARGB32);
                image.fill(Qt::red);
                return image;
            },
            [this](double delay, std::function<void()> work) { queue.emplace_back(delay, std::move(work)); },
            [this](int code, const std::string& text) {
                status = code;
                message = text;
            },
        };
    }

    // Plays the recording to its end: each piece of work moves the clock by its delay and may
    // queue the next, and the loop stops once nothing more is scheduled.
    void run(FrameRecorder& recorder) {
        recorder.start();
        while (!queue.empty()) {
            // The entry is moved out and removed before it runs, because the work may itself add
            // to the queue.
            auto [delay, work] = std::move(queue.front());
            queue.pop_front();
            EXPECT_GE(delay, 0);
            wall += delay;
            work();
        }
    }
};

TEST_F(RecorderTest, FramesAtThirtyPerSecondWithStampsAndRate) {
    // Neither "rec" nor "nested" exists yet, so the recorder has to create the parent folders as
    // well.
    FrameRecorder recorder(dir / "rec" / "nested", 1.0, 1.0, environment());
    run(recorder);
    ASSERT_EQ(status, 0) << message;
    const int frames = recorder.frameCount();
    // One second at 30 per second gives 30 intervals and, with a frame at both ends, 31 frames.
    // The margin of 1 allows for rounding in the summed clock.
    EXPECT_NEAR(frames, 31, 1);
    const auto times = AtomicFile::read(dir / "rec" / "nested" / "times.txt");
    ASSERT_TRUE(times);
    EXPECT_EQ(std::count(times->begin(), times->end(), '\n'), frames - 1); // one stamp per frame
    // The clock stands at 0 when the first frame begins, so the film time is 0 + 0.25. A stamp
    // read after the capture would be 0.2600.
    EXPECT_EQ(times->substr(0, 7), "0.2500\n");                            // film time of the first capture
    EXPECT_NE(times->back(), '\n');
    const auto fps = AtomicFile::read(dir / "rec" / "nested" / "fps.txt");
    ASSERT_TRUE(fps);
    EXPECT_EQ(fps->size(), 6u) << *fps; // "30.xyz"
    EXPECT_NEAR(std::stod(*fps), 30, 1.5);
    for (int n : {0, frames - 1}) {
        QImage frame(QString::fromStdString((dir / "rec" / "nested" / FrameRecorder::frameName(n)).string()));
        EXPECT_EQ(frame.size(), QSize(4, 3)) << n;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "rec" / "nested" / FrameRecorder::frameName(frames)));
}

TEST_F(RecorderTest, SlowMotionFilmsNinetyFramesPerFilmSecond) {
    // Two wall seconds at half speed are one film second, so 45 frames per wall second make 90 per
    // film second, plus the one at the start.
    speed = 0.5;
    FrameRecorder recorder(dir / "slow", 2.0, speed, environment());
    run(recorder);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(recorder.frameCount(), 91, 1); // 45 per wall second for 2 wall seconds
}

TEST_F(RecorderTest, LateCapturesCatchUpOnTheSchedule) {
    // A capture takes as long as three frames at 30 per second. The frames missed meanwhile are
    // not made up for, so about 10 remain instead of 31.
    cost = 0.1; // slower than the rate: every next capture is due at once
    FrameRecorder recorder(dir / "late", 1.0, 1.0, environment());
    run(recorder);
    EXPECT_NEAR(recorder.frameCount(), 10, 1); // the clock sums tenths, so 1.0 may fall just short
}

TEST_F(RecorderTest, NoImageMeansNoStampAndNoFrame) {
    failCaptures = true;
    FrameRecorder recorder(dir / "none", 0.2, 1.0, environment());
    run(recorder);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(recorder.frameCount(), 0);
    // Both files are written even without a frame: the rate is a plain zero and the stamps are
    // empty text, which differs from a missing file.
    EXPECT_EQ(AtomicFile::read(dir / "none" / "fps.txt"), "0.000");
    EXPECT_EQ(AtomicFile::read(dir / "none" / "times.txt"), "");
}

TEST_F(RecorderTest, ANewRecordingClearsTheEarlierOneAndNothingElse) {
    const std::filesystem::path folder = dir / "again";
    std::filesystem::create_directories(folder / "frame_folder.png");
    for (int n = 0; n < 61; ++n)
        AtomicFile::write(folder / FrameRecorder::frameName(n), "old");
    AtomicFile::write(folder / "times.txt", "old");
    AtomicFile::write(folder / "fps.txt", "old");
    const std::vector<std::string> kept{"notes.txt", "frame_00001.jpg", "myframe_00001.png", "times.txt.bak",
                                        "frame_.pn"};
    for (const std::string& name : kept)
        AtomicFile::write(folder / name, "keep");
    AtomicFile::write(dir / "elsewhere.png", "keep");
    std::filesystem::create_symlink(dir / "elsewhere.png", folder / "frame_link.png");

    FrameRecorder recorder(folder, 0.1, 1.0, environment());
    run(recorder);
    ASSERT_EQ(status, 0) << message;
    const int frames = recorder.frameCount();
    ASSERT_GT(frames, 0);
    ASSERT_LT(frames, 61);
    for (int n = 0; n < frames; ++n)
        EXPECT_EQ(QImage(QString::fromStdString((folder / FrameRecorder::frameName(n)).string())).size(),
                  QSize(4, 3));
    EXPECT_FALSE(std::filesystem::exists(folder / FrameRecorder::frameName(frames)));
    EXPECT_FALSE(std::filesystem::exists(folder / FrameRecorder::frameName(60)));
    const auto times = AtomicFile::read(folder / "times.txt");
    ASSERT_TRUE(times);
    EXPECT_EQ(std::count(times->begin(), times->end(), '\n'), frames - 1);
    for (const std::string& name : kept)
        EXPECT_EQ(AtomicFile::read(folder / name), "keep") << name;
    // The link goes, not what it pointed at; a folder is not a frame.
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "frame_link.png"));
    EXPECT_EQ(AtomicFile::read(dir / "elsewhere.png"), "keep");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "frame_folder.png"));
}

TEST(FrameRecorderFolder, ClearsOnlyTheNamesARecordingWrites) {
    for (const char* name :
         {"frame_00000.png", "frame_99999.png", "frame_x.png", "frame_.png", "times.txt", "fps.txt"})
        EXPECT_TRUE(FrameRecorder::isRecordingFile(name)) << name;
    for (const char* name : {"frame_00000.PNG", "frame_00000.png.part", "Frame_00000.png", "frame.png",
                             "times.txt~", "fps", "still.png", ""})
        EXPECT_FALSE(FrameRecorder::isRecordingFile(name)) << name;
}

TEST_F(RecorderTest, FailuresAreReported) {
    // The folder's place is taken by a file, or lies under one.
    AtomicFile::write(dir / "taken", "x");
    for (const std::filesystem::path& folder : {dir / "taken", dir / "taken" / "below"}) {
        FrameRecorder blocked(folder, 1.0, 1.0, environment());
        try {
            blocked.start();
            ADD_FAILURE() << folder << " was taken as a record folder";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what())
                          .rfind("the record folder could not be made: " + folder.string() + " (", 0),
                      0u)
                << error.what();
        }
    }
    EXPECT_TRUE(queue.empty());

    // A frame whose name is taken by a folder cannot be written.
    std::filesystem::create_directories(dir / "frames" / FrameRecorder::frameName(0) / "inside");
    FrameRecorder recorder(dir / "frames", 0.1, 1.0, environment());
    run(recorder);
    EXPECT_EQ(status, 1);
    EXPECT_NE(message.find("frame_00000.png"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(dir / "frames" / "times.txt"));
}

TEST_F(RecorderTest, FramesReplaceLinksInsteadOfWritingThroughThem) {
    std::filesystem::create_directories(dir / "links");
    AtomicFile::write(dir / "outside.png", "keep");
    // The link has the name of the first frame, which even a recording of 0.05 seconds writes. The
    // frame must take the link's place and leave the file it points to untouched.
    std::filesystem::create_symlink(dir / "outside.png", dir / "links" / FrameRecorder::frameName(0));
    FrameRecorder recorder(dir / "links", 0.05, 1.0, environment());
    run(recorder);
    ASSERT_EQ(status, 0) << message;
    EXPECT_EQ(AtomicFile::read(dir / "outside.png"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "links" / FrameRecorder::frameName(0)));
}

TEST(FrameRecorderFormats, AreFixedAndLocaleFree) {
    // French writes decimals with a comma, which must not reach the files. Where this locale is
    // not installed, the call changes nothing and the checks run in the current one.
    std::setlocale(LC_ALL, "fr_FR.UTF-8");
    EXPECT_EQ(FrameRecorder::stamp(1.23456), "1.2346");
    EXPECT_EQ(FrameRecorder::rateText(29.9876), "29.988");
    // The locale belongs to the whole process, so it is set back before other tests run.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(FrameRecorder::frameName(42), "frame_00042.png");
    EXPECT_EQ(FrameRecorder::timesText({"0.1000"}), "0.1000");
    EXPECT_EQ(FrameRecorder::timesText({"0.1000", "0.1333"}), "0.1000\n0.1333");
    EXPECT_DOUBLE_EQ(FrameRecorder::targetRate(1), 30);
    EXPECT_DOUBLE_EQ(FrameRecorder::targetRate(0.5), 45);
    // At speed 1/3, 30 per wall second already gives 90 per film second, the same as 45 at half
    // speed.
    EXPECT_DOUBLE_EQ(FrameRecorder::targetRate(1.0 / 3), 30);
    // Frame 3 at 30 per second is due at 0.1. After 0.05 seconds 0.05 remain; after 0.5 it is
    // overdue, and the delay is 0, never negative.
    EXPECT_DOUBLE_EQ(FrameRecorder::nextDelay(3, 30, 0.05), 0.05);
    EXPECT_DOUBLE_EQ(FrameRecorder::nextDelay(3, 30, 0.5), 0);
}

} // namespace
} // namespace quillmet
