/*
 * Stores named values in a QSettings object backed by a JSON file or, when there is none, in a
 * plain map. Reads and writes choose between the two by testing `settings_`, which is set at
 * construction and not replaced later. The typed readers all go through `value` and check the
 * stored type before converting.
 */
#include "UserDefaults.h"

#include <QFile>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QSettings>

namespace quillmet {

namespace {

// The file is one JSON object of name to value. A file that does not parse reads
// as empty, so a damaged file costs the settings, not the start.
bool readJSON(QIODevice& device, QSettings::SettingsMap& map) {
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll());
    // Returning false here would make QSettings report a format error; true with nothing inserted
    // leaves an empty map.
    if (!document.isObject()) return true;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toVariant());
    return true;
}

bool writeJSON(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    // A failed write gives -1, which becomes the false that tells QSettings the file was not
    // saved.
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat() {
    // Registered once per process; Qt keeps the registration.
    static const QSettings::Format format = QSettings::registerFormat("json", readJSON, writeJSON);
    return format;
}

} // namespace

UserDefaults::UserDefaults(Key, std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

UserDefaults::~UserDefaults() {
    // Values given to `setValueSoon` may still be waiting to reach the file.
    if (settings_) settings_->sync();
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    auto settings = std::make_unique<QSettings>(jsonFormat(), QSettings::UserScope, "Quillmet", "Quillmet");
    return std::make_shared<UserDefaults>(Key(), std::move(settings));
}

std::shared_ptr<UserDefaults> UserDefaults::atPath(const std::filesystem::path& file) {
    auto settings = std::make_unique<QSettings>(QString::fromStdString(file.string()), jsonFormat());
    return std::make_shared<UserDefaults>(Key(), std::move(settings));
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    // The null pointer is what selects the map in the other methods.
    return std::make_shared<UserDefaults>(Key(), nullptr);
}

std::filesystem::path UserDefaults::file() const {
    if (!settings_) return {};
    return settings_->fileName().toStdString();
}

QVariant UserDefaults::value(const QString& key) const {
    if (settings_) return settings_->value(key);
    return memory_.value(key);
}

bool UserDefaults::contains(const QString& key) const {
    return settings_ ? settings_->contains(key) : memory_.contains(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (!settings_) {
        memory_.insert(key, value);
        return;
    }
    settings_->setValue(key, value);
    // The sync writes the file before returning, and takes along values still pending from
    // `setValueSoon`.
    settings_->sync();
}

void UserDefaults::setValueSoon(const QString& key, const QVariant& value) {
    if (!settings_) {
        memory_.insert(key, value);
        return;
    }
    settings_->setValue(key, value);
}

void UserDefaults::remove(const QString& key) {
    if (!settings_) {
        memory_.remove(key);
        return;
    }
    settings_->remove(key);
    settings_->sync();
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const {
    const QVariant stored = value(key);
    // QVariant would convert a number 1 or the text "true" to a Bool; the type check turns both
    // into nullopt instead.
    if (stored.typeId() != QMetaType::Bool) return std::nullopt;
    return stored.toBool();
}

std::optional<double> UserDefaults::numberValue(const QString& key) const {
    const QVariant stored = value(key);
    // A value set in this run keeps the C++ type it was given, while one parsed from JSON has the
    // type Qt chose, so the numeric types are listed one by one. An int 5 gives 5.0; Bool is not
    // listed, so a stored true gives nullopt.
    switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return stored.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    const QVariant stored = value(key);
    // A stored number 5 gives nullopt here, although `toString` would turn it into "5".
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    return stored.toString();
}

} // namespace quillmet
