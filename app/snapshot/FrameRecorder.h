#pragma once

#include <QImage>
#include <QThreadPool>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// Films a view as numbered PNG frames at a steady rate, then writes the
// measured rate to "fps.txt" and the film time of every frame to "times.txt".
// Captures, the counter and the stamps live on the main thread; only PNG
// encoding and writing run on the worker pool.
class FrameRecorder {
public:
    struct Environment {
        // Wall seconds since the film's start.
        std::function<double()> wallElapsed;
        // Film seconds now.
        std::function<double()> filmTime;
        // One frame of the view; a null image when none can be made.
        std::function<QImage()> capture;
        // Runs the work after that many wall seconds, on the main thread.
        std::function<void(double, std::function<void()>)> schedule;
        // The recording is over: 0 when every file was written, else 1 with
        // the reason.
        std::function<void(int status, const std::string& message)> finish;
    };

    // Frames waiting for the encoder before a capture waits for them: a slow
    // disk holds up the schedule rather than filling the memory.
    static constexpr int maxWaitingFrames = 64;

    // `wallDuration` in wall seconds; `speed` the film speed, which sets the rate.
    FrameRecorder(std::filesystem::path folder, double wallDuration, double speed, Environment environment);
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    // Prepares the folder and makes the first capture now; later captures and
    // the finish follow through the schedule. Throws Error, naming the path,
    // when the folder cannot be prepared.
    void start();

    // Makes `folder` (and its parents) and clears it of an earlier recording:
    // its frames ("frame_*.png") and its "times.txt" and "fps.txt", never
    // anything else. Throws Error naming the path that failed.
    static void prepareFolder(const std::filesystem::path& folder);
    // A name that prepareFolder clears.
    static bool isRecordingFile(std::string_view name);

    int frameCount() const { return counter_; }
    const std::vector<std::string>& stamps() const { return stamps_; }

    // 30 frames per wall second at film speed 1, else 90 per film second.
    static double targetRate(double speed);
    // Wall seconds until frame `counter` is due, from `elapsed`; never negative.
    static double nextDelay(int counter, double rate, double elapsed);
    // "frame_00042.png".
    static std::string frameName(int number);
    // Four decimals, a "." whatever the locale.
    static std::string stamp(double filmSeconds);
    // Three decimals.
    static std::string rateText(double rate);
    // The stamps, one a line, no line feed after the last.
    static std::string timesText(const std::vector<std::string>& stamps);
    // The image as PNG bytes; empty when it cannot be encoded.
    static std::string png(const QImage& image);

private:
    void capture();
    void finish(double elapsed);

    std::filesystem::path folder_;
    double duration_;
    double rate_;
    Environment environment_;
    int counter_ = 0;
    std::vector<std::string> stamps_;
    QThreadPool pool_;
    std::atomic<int> waiting_{0}; // frames handed over and not yet written
    std::mutex errorLock_;
    std::optional<std::string> error_; // the first failed frame
    bool finished_ = false;
};

} // namespace quillmet
