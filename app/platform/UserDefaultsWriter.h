#pragma once

#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quillmet {

// Writes the user defaults' file away from the thread that changes them: a
// change is handed over at once and written within `delay`, together with every
// change made meanwhile, by one thread, in the order the changes were made, and
// atomically (readers see the old file or the new one, never half of one). A
// write that fails is told once through `outcome` and not tried again until the
// next change.
class UserDefaultsWriter {
public:
    // Called on the writer's thread after each write: nothing when the file was
    // written, else the reason, in the interface's language.
    using Outcome = std::function<void(std::optional<std::string> failure)>;

    UserDefaultsWriter(std::filesystem::path file, std::chrono::milliseconds delay, Outcome outcome);
    // Writes what is still waiting, then stops.
    ~UserDefaultsWriter();
    UserDefaultsWriter(const UserDefaultsWriter&) = delete;
    UserDefaultsWriter& operator=(const UserDefaultsWriter&) = delete;

    // All the values as they now stand; replaces what was handed over before
    // and is not written yet.
    void submit(QVariantMap values);
    // Writes what is waiting now and returns once it is written (or has failed).
    void flush();
    // The files written so far, failed attempts left out.
    uint64_t writes() const;

    // The file's text for `values`: one JSON object, indented.
    static std::string encode(const QVariantMap& values);
    // Replaces the file at `file` by `bytes`. A link is written through (its
    // target changes, the link stays); a file this user may not change in
    // place (read-only, immutable) is refused rather than replaced. Throws
    // Error with the reason.
    static void write(const std::filesystem::path& file, std::string_view bytes);

private:
    void run();

    const std::filesystem::path file_;
    const std::chrono::milliseconds delay_;
    const Outcome outcome_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::optional<QVariantMap> waiting_;
    std::chrono::steady_clock::time_point due_;
    bool now_ = false;
    bool stopping_ = false;
    uint64_t submitted_ = 0; // changes handed over
    uint64_t settled_ = 0;   // the last of them written or failed
    uint64_t writes_ = 0;
    std::thread thread_; // last: started once the fields above exist
};

} // namespace quillmet
