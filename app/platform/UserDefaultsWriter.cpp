#include "UserDefaultsWriter.h"

#include "AtomicFile.h"
#include "Error.h"
#include "L10n.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cerrno>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmet {

UserDefaultsWriter::UserDefaultsWriter(std::filesystem::path file, std::chrono::milliseconds delay,
                                       Outcome outcome)
    : file_(std::move(file)), delay_(delay), outcome_(std::move(outcome)) {}

UserDefaultsWriter::~UserDefaultsWriter() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void UserDefaultsWriter::submit(QVariantMap values) {
    bool first = false;
    {
        std::lock_guard guard(lock_);
        // The first change of a spell sets when it is written; the ones after
        // it join that write, and the writer, already waiting for that moment,
        // is left asleep.
        first = !waiting_;
        if (first) due_ = std::chrono::steady_clock::now() + delay_;
        waiting_ = std::move(values);
        ++submitted_;
        // Started by the first change: defaults that are only read cost no thread.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    if (first) wake_.notify_all();
}

void UserDefaultsWriter::flush() {
    std::unique_lock guard(lock_);
    const uint64_t target = submitted_;
    if (settled_ >= target) return;
    now_ = true;
    wake_.notify_all();
    written_.wait(guard, [&] { return settled_ >= target; });
}

uint64_t UserDefaultsWriter::writes() const {
    std::lock_guard guard(lock_);
    return writes_;
}

void UserDefaultsWriter::run() {
    ::pthread_setname_np(::pthread_self(), "settings-write"); // at most 15 bytes
    std::unique_lock guard(lock_);
    for (;;) {
        if (!waiting_) {
            if (stopping_) return;
            wake_.wait(guard);
            continue;
        }
        if (!now_ && !stopping_ && std::chrono::steady_clock::now() < due_) {
            wake_.wait_until(guard, due_);
            continue;
        }
        const QVariantMap values = std::move(*waiting_);
        waiting_.reset();
        now_ = false;
        const uint64_t generation = submitted_;
        guard.unlock();

        std::optional<std::string> failure;
        try {
            write(file_, encode(values));
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (outcome_) outcome_(failure);

        guard.lock();
        settled_ = generation;
        if (!failure) ++writes_;
        written_.notify_all();
    }
}

std::string UserDefaultsWriter::encode(const QVariantMap& values) {
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
}

void UserDefaultsWriter::write(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path target = file;
    std::error_code error;
    // A settings file kept elsewhere and linked here stays where it is kept.
    if (std::filesystem::is_symlink(file, error)) {
        std::filesystem::path resolved = std::filesystem::canonical(file, error);
        if (!error) target = std::move(resolved);
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) throw Error(systemErrorText(AtomicFile::notRegular));
        // The folder may allow a replacement the file itself forbids: a file
        // made read-only or immutable is the user's choice, not an obstacle.
        // Nobody's write bit counts too, for whoever runs the program.
        if ((info.st_mode & 0222) == 0) throw Error(tr("Fichier en lecture seule", "Read-only file"));
        if (::access(target.c_str(), W_OK) != 0) {
            if (errno == EACCES) throw Error(tr("Fichier en lecture seule", "Read-only file"));
            if (errno == EPERM) throw Error(tr("Fichier non modifiable", "File can't be modified"));
            throw Error(systemErrorText(errno));
        }
    } else {
        std::filesystem::create_directories(target.parent_path(), error);
    }
    AtomicFile::write(target, bytes);
}

} // namespace quillmet
