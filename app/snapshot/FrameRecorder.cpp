/*
 * Records with a loop that reschedules itself: each capture hands its image to the worker pool and
 * books the next capture, until one finds the wall duration spent and ends the recording. Workers
 * report back through two shared members, an atomic count of waiting frames and the first error,
 * kept under a lock. The text files are written only after the pool has drained without an error.
 */
#include "FrameRecorder.h"

#include "AtomicFile.h"
#include "Error.h"
#include "L10n.h"

#include <QBuffer>
#include <QRunnable>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace quillmet {
namespace {

std::string fixed(double value, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

} // namespace

FrameRecorder::FrameRecorder(std::filesystem::path folder, double wallDuration, double speed,
                             Environment environment)
    : folder_(std::move(folder)), duration_(wallDuration), rate_(targetRate(speed)),
      environment_(std::move(environment)) {}

FrameRecorder::~FrameRecorder() {
    // Pool tasks use `this`, so they must end before the members are destroyed.
    pool_.waitForDone();
}

double FrameRecorder::targetRate(double speed) {
    // At speed 0.5 this gives 45 frames per wall second, which is still 90 per film second.
    return speed == 1.0 ? 30.0 : 90.0 * speed;
}

double FrameRecorder::nextDelay(int counter, double rate, double elapsed) {
    // Due times count from the film's start, not from the last capture, so one late frame does not
    // push back the rest. Frame 45 at rate 30 is due at 1.5 s; asked at 1.4 s, the delay is 0.1 s.
    const double delay = counter / rate - elapsed;
    return delay > 0 ? delay : 0; // late, or not a number: at once
}

std::string FrameRecorder::frameName(int number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "frame_%05d.png", number);
    return buffer;
}

std::string FrameRecorder::stamp(double filmSeconds) {
    return fixed(filmSeconds, 4);
}

std::string FrameRecorder::rateText(double rate) {
    return fixed(rate, 3);
}

std::string FrameRecorder::timesText(const std::vector<std::string>& stamps) {
    std::string text;
    for (size_t i = 0; i < stamps.size(); ++i) {
        if (i > 0) text += '\n';
        text += stamps[i];
    }
    return text;
}

std::string FrameRecorder::png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) return {};
    return bytes.toStdString();
}

void FrameRecorder::start() {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error || !std::filesystem::is_directory(folder_)) {
        throw Error(std::string(tr("le dossier d’enregistrement n’a pas pu être créé : ",
                                   "the record folder could not be made: ")) +
                    folder_.string() + (error ? " (" + error.message() + ")" : std::string()));
    }
    capture();
}

void FrameRecorder::capture() {
    if (finished_) return;
    const double film = environment_.filmTime();
    QImage image = environment_.capture();
    // A null image takes neither a number nor a stamp, so file names stay consecutive and line n
    // of the stamps matches frame n.
    if (!image.isNull()) {
        // Frames and stamps go together: a frame is stamped when it is handed over.
        stamps_.push_back(stamp(film));
        const std::filesystem::path file = folder_ / frameName(counter_);
        ++counter_;
        // Each wait lasts 5 ms at most, then the count is read again, so capturing resumes as soon
        // as a slot is free rather than when the pool is empty.
        while (waiting_.load() >= maxWaitingFrames)
            pool_.waitForDone(5);
        ++waiting_;
        pool_.start([this, file, image = std::move(image)] {
            const std::string bytes = png(image);
            try {
                if (bytes.empty())
                    throw Error(tr("l’image n’a pas pu être encodée", "the image could not be encoded"));
                AtomicFile::write(file, bytes);
            } catch (const std::exception& failure) {
                // Several workers can fail at once; the lock keeps the first message and later
                // ones are dropped.
                std::lock_guard lock(errorLock_);
                if (!error_) error_ = file.string() + " : " + failure.what();
            }
            // Outside the try block, so a failed frame frees its slot too; otherwise failures
            // would fill the queue and block capture.
            --waiting_;
        });
    }
    const double elapsed = environment_.wallElapsed();
    if (elapsed >= duration_) {
        finish(elapsed);
        return;
    }
    environment_.schedule(nextDelay(counter_, rate_, environment_.wallElapsed()), [this] { capture(); });
}

void FrameRecorder::finish(double elapsed) {
    finished_ = true;
    // 300 frames in 10.2 s are written as "29.412", the rate reached rather than the one aimed at.
    const double measured = elapsed > 0 ? counter_ / elapsed : 0;
    // A frame still being written could yet fail, so the error is read only after this wait.
    pool_.waitForDone();
    {
        std::lock_guard lock(errorLock_);
        if (error_) {
            environment_.finish(
                1, std::string(tr("une image n’a pas pu être écrite : ", "a frame could not be written: ")) +
                       *error_);
            return;
        }
    }
    try {
        AtomicFile::write(folder_ / "fps.txt", rateText(measured));
        AtomicFile::write(folder_ / "times.txt", timesText(stamps_));
    } catch (const std::exception& failure) {
        environment_.finish(1, failure.what());
        return;
    }
    environment_.finish(0, {});
}

} // namespace quillmet
