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

void FrameRecorder::prepareFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && !std::filesystem::is_directory(folder, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        throw Error(std::string(tr("le dossier d’enregistrement n’a pas pu être créé : ",
                                   "the record folder could not be made: ")) +
                    folder.string() + " (" + systemErrorText(error.value()) + ")");
    }
    // An earlier recording's frames would be mistaken for this one's: they
    // go, with its two text files, and nothing else of the folder.
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path& path = entries->path();
        if (!isRecordingFile(path.filename().string())) continue;
        std::error_code kind;
        if (entries->symlink_status(kind).type() == std::filesystem::file_type::directory) continue;
        std::error_code removed;
        std::filesystem::remove(path, removed);
        if (removed) {
            throw Error(std::string(tr("l’enregistrement précédent n’a pas pu être effacé : ",
                                       "the earlier recording could not be cleared: ")) +
                        path.string() + " (" + systemErrorText(removed.value()) + ")");
        }
    }
    if (error) {
        throw Error(std::string(tr("le dossier d’enregistrement n’a pas pu être lu : ",
                                   "the record folder could not be read: ")) +
                    folder.string() + " (" + systemErrorText(error.value()) + ")");
    }
}

bool FrameRecorder::isRecordingFile(std::string_view name) {
    constexpr std::string_view frame = "frame_", png = ".png";
    if (name == "times.txt" || name == "fps.txt") return true;
    return name.size() >= frame.size() + png.size() && name.substr(0, frame.size()) == frame &&
           name.substr(name.size() - png.size()) == png;
}

void FrameRecorder::start() {
    prepareFolder(folder_);
    capture();
}

void FrameRecorder::capture() {
    if (finished_) return;
    const double film = environment_.filmTime();
    QImage image = environment_.capture();
    if (!image.isNull()) {
        // Frames and stamps go together: a frame is stamped when it is handed over.
        stamps_.push_back(stamp(film));
        const std::filesystem::path file = folder_ / frameName(counter_);
        ++counter_;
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
                std::lock_guard lock(errorLock_);
                if (!error_) error_ = file.string() + tr(" : ", ": ") + failure.what();
            }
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
    const double measured = elapsed > 0 ? counter_ / elapsed : 0;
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
    for (const auto& [name, text] :
         {std::pair{"fps.txt", rateText(measured)}, {"times.txt", timesText(stamps_)}}) {
        const std::filesystem::path file = folder_ / name;
        try {
            AtomicFile::write(file, text);
        } catch (const std::exception& failure) {
            environment_.finish(
                1, std::string(tr("un fichier n’a pas pu être écrit : ", "a file could not be written: ")) +
                       file.string() + tr(" : ", ": ") + failure.what());
            return;
        }
    }
    environment_.finish(0, {});
}

} // namespace quillmet
