#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quillmet {

class UserDefaultsWriter;

// The user's settings: plain values under names. A change is read back at
// once and written to the file shortly after by a thread of its own, with the
// other changes made meanwhile, so no change costs the interface a disk write.
// The file is JSON, so a value reads back with the type it was written with: a
// Bool stays a Bool and a number never reads as true. A file that cannot be
// read is never written over: it is set aside under another name and the
// notice says so. Main thread only.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    // A change reaches the file this long after it is made, at the latest.
    static constexpr std::chrono::milliseconds writeDelay{250};
    // Far beyond any settings this program writes; a larger file is not read.
    static constexpr size_t sizeLimit = 1u << 20;

    // The user's own defaults (~/.config/Quillmet/Quillmet.json): one instance
    // for the process, shared by every reader.
    static std::shared_ptr<UserDefaults> standard();
    static std::filesystem::path standardFile();
    // The values a file holds, read only: a file that cannot be read gives
    // none, and nothing is set aside or written (snapshot mode reads the
    // language so and leaves the user's file as it is).
    static QVariantMap readValues(const std::filesystem::path& file);
    // Defaults kept in a given file; one instance per file at a time.
    static std::shared_ptr<UserDefaults> atPath(const std::filesystem::path& file);
    // Defaults that live in memory only (tests, snapshot mode).
    static std::shared_ptr<UserDefaults> inMemory();

    // Use the factories above; the key keeps construction to them.
    struct Key {
    private:
        friend class UserDefaults;
        Key() = default;
    };
    // An empty path: memory only.
    UserDefaults(Key, std::filesystem::path file);
    // Writes what is not written yet.
    ~UserDefaults() override;
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    bool isMemoryOnly() const { return file_.empty(); }
    // The file the values are kept in; empty for memory-only defaults.
    std::filesystem::path file() const { return file_; }

    // An invalid QVariant when nothing is stored.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // The stored value when it is a Bool; anything else counts as unset.
    std::optional<bool> boolValue(const QString& key) const;
    bool boolValue(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    // The stored value when it is a number (integer or not); text is not a number.
    std::optional<double> numberValue(const QString& key) const;
    // The stored value when it is text.
    std::optional<QString> stringValue(const QString& key) const;

    // Writes the changes not written yet and returns once they are (the
    // process is about to end).
    void flush();
    // Files written so far.
    uint64_t writes() const;

    // What the user should know about the file, in the interface's language:
    // it could not be read and was set aside, or a change could not be
    // written. Nothing when all is well.
    std::optional<std::string> notice() const;

    // Why a file was not read: the errno of the failure, AtomicFile's
    // notRegular or tooLarge, or one of these.
    static constexpr int invalidJSON = -100;
    static constexpr int notAnObject = -101;
    // The reason's text.
    static std::string unreadableText(int reason);

signals:
    // After the notice has changed; queued from the writer's thread.
    void noticeChanged();

private:
    void load();
    void changed();
    void setWriteFailure(std::optional<std::string> failure);

    const std::filesystem::path file_; // empty: memory only
    QVariantMap values_;
    std::unique_ptr<UserDefaultsWriter> writer_; // none: nothing is written

    // The file found at the start that could not be read.
    struct Unreadable {
        int reason = 0;
        std::string setAsideAs; // empty: it could not be moved
        int moveError = 0;
    };
    std::optional<Unreadable> unreadable_;
    std::optional<std::string> writeFailure_;
};

} // namespace quillmet
