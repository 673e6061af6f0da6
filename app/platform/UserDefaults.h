#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <filesystem>
#include <memory>
#include <optional>

class QSettings;

namespace quillmet {

// The user's settings: plain values under names, written the moment they are
// set. The file is JSON, so a value reads back with the type it was written
// with: a Bool stays a Bool and a number never reads as true. Main thread only.
class UserDefaults {
public:
    // The standard defaults of the user (~/.config/Quillmet/Quillmet.json).
    static std::shared_ptr<UserDefaults> standard();
    // Defaults kept in a given file.
    static std::shared_ptr<UserDefaults> atPath(const std::filesystem::path& file);
    // Defaults that live in memory only (tests, snapshot mode).
    static std::shared_ptr<UserDefaults> inMemory();

    // Use the factories above; the key keeps construction to them.
    struct Key {
    private:
        friend class UserDefaults;
        Key() = default;
    };
    UserDefaults(Key, std::unique_ptr<QSettings> settings);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    bool isMemoryOnly() const { return !settings_; }
    // The file the values are kept in; empty for memory-only defaults.
    std::filesystem::path file() const;

    // An invalid QVariant when nothing is stored.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    // The same, read back at once, but written to the file with the next
    // changes (Qt writes settings from its event loop): for a value that
    // changes many times a second.
    void setValueSoon(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // The stored value when it is a Bool; anything else counts as unset.
    std::optional<bool> boolValue(const QString& key) const;
    bool boolValue(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    // The stored value when it is a number (integer or not); text is not a number.
    std::optional<double> numberValue(const QString& key) const;
    // The stored value when it is text.
    std::optional<QString> stringValue(const QString& key) const;

private:
    std::unique_ptr<QSettings> settings_; // none: memory only
    QVariantMap memory_;
};

} // namespace quillmet
