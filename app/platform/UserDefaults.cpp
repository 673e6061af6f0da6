#include "UserDefaults.h"

#include "AtomicFile.h"
#include "L10n.h"
#include "QuillmetPaths.h"
#include "Text.h"
#include "UserDefaultsWriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaObject>
#include <QMetaType>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillmet {

namespace {

// The file as the user would name it: ~/… inside the home folder.
std::string shownPath(const std::filesystem::path& file) {
    std::string home = QuillmetPaths::homeFolder().string();
    while (!home.empty() && home.back() == '/')
        home.pop_back();
    const std::string path = file.string();
    if (!home.empty() && path.size() > home.size() && Text::startsWith(path, home) &&
        path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return "0";
    std::array<char, 32> text{};
    const size_t length = std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
    return std::string(text.data(), length);
}

// Moves `file` to a free name beside it; the name, or nothing with `error` set.
std::optional<std::string> setAside(const std::filesystem::path& file, int& error) {
    const std::string base = file.filename().string() + ".unreadable-" + timeStamp();
    for (int attempt = 1; attempt <= 20; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        const std::filesystem::path aside = file.parent_path() / name;
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return name;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) {
            error = errno;
            return std::nullopt;
        }
        // A file system without the no-replace rename: look first.
        struct stat info {};
        if (::lstat(aside.c_str(), &info) == 0) continue;
        if (::rename(file.c_str(), aside.c_str()) == 0) return name;
        error = errno;
        return std::nullopt;
    }
    error = EEXIST;
    return std::nullopt;
}

bool sameValue(const QVariant& a, const QVariant& b) {
    return a.typeId() == b.typeId() && a == b;
}

} // namespace

UserDefaults::UserDefaults(Key, std::filesystem::path file) : file_(std::move(file)) {
    if (file_.empty()) return;
    load();
    // A file that could not be moved out of the way is never written over.
    if (unreadable_ && unreadable_->setAsideAs.empty()) return;
    writer_ =
        std::make_unique<UserDefaultsWriter>(file_, writeDelay, [this](std::optional<std::string> failure) {
            QMetaObject::invokeMethod(
                this, [this, failure = std::move(failure)] { setWriteFailure(failure); },
                Qt::QueuedConnection);
        });
}

UserDefaults::~UserDefaults() {
    // Before the fields the writer reports into.
    writer_.reset();
}

std::filesystem::path UserDefaults::standardFile() {
    const std::filesystem::path folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    return folder / "Quillmet" / "Quillmet.json";
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    static const std::shared_ptr<UserDefaults> shared = std::make_shared<UserDefaults>(Key(), standardFile());
    return shared;
}

std::shared_ptr<UserDefaults> UserDefaults::atPath(const std::filesystem::path& file) {
    return std::make_shared<UserDefaults>(Key(), file);
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    return std::make_shared<UserDefaults>(Key(), std::filesystem::path());
}

namespace {

// The values of the file, or why they could not be read (0: there is no file,
// or nothing in it, and nothing to keep).
std::optional<QVariantMap> readFile(const std::filesystem::path& file, int& reason) {
    // Read without blocking and within a bound: a FIFO or a huge file in its
    // place must not hold up or end the start.
    int error = 0;
    const std::optional<std::string> bytes = AtomicFile::read(file, error, UserDefaults::sizeLimit);
    reason = 0;
    if (!bytes && error == ENOENT) return QVariantMap();
    reason = error;
    if (bytes) {
        if (Text::trimmed(*bytes).empty()) {
            reason = 0;
            return QVariantMap();
        }
        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes), &parse);
        if (parse.error == QJsonParseError::NoError && document.isObject()) {
            reason = 0;
            return document.object().toVariantMap();
        }
        reason =
            parse.error != QJsonParseError::NoError ? UserDefaults::invalidJSON : UserDefaults::notAnObject;
    }
    return std::nullopt;
}

} // namespace

QVariantMap UserDefaults::readValues(const std::filesystem::path& file) {
    int reason = 0;
    return readFile(file, reason).value_or(QVariantMap());
}

void UserDefaults::load() {
    int reason = 0;
    if (auto values = readFile(file_, reason)) {
        values_ = std::move(*values);
        return;
    }
    // Not read: kept under another name, so the next change does not replace
    // the user's settings by the defaults.
    Unreadable unreadable;
    unreadable.reason = reason;
    unreadable.setAsideAs = setAside(file_, unreadable.moveError).value_or("");
    unreadable_ = unreadable;
}

QVariant UserDefaults::value(const QString& key) const {
    return values_.value(key);
}

bool UserDefaults::contains(const QString& key) const {
    return values_.contains(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    const auto found = values_.constFind(key);
    if (found != values_.constEnd() && sameValue(*found, value)) return;
    values_.insert(key, value);
    changed();
}

void UserDefaults::remove(const QString& key) {
    if (values_.remove(key) > 0) changed();
}

void UserDefaults::changed() {
    // The map is shared with the writer, not copied, until the next change.
    if (writer_) writer_->submit(values_);
}

void UserDefaults::flush() {
    if (writer_) writer_->flush();
}

uint64_t UserDefaults::writes() const {
    return writer_ ? writer_->writes() : 0;
}

void UserDefaults::setWriteFailure(std::optional<std::string> failure) {
    // Told once: the same failure again changes nothing.
    if (failure == writeFailure_) return;
    writeFailure_ = std::move(failure);
    emit noticeChanged();
}

std::string UserDefaults::unreadableText(int reason) {
    switch (reason) {
    case invalidJSON:
        return quillmet::tr("JSON non valide", "Invalid JSON");
    case notAnObject:
        return quillmet::tr("Pas un objet JSON", "Not a JSON object");
    default:
        return systemErrorText(reason);
    }
}

std::optional<std::string> UserDefaults::notice() const {
    const std::string path = shownPath(file_);
    std::string text;
    if (unreadable_) {
        const std::string why = unreadableText(unreadable_->reason);
        if (!unreadable_->setAsideAs.empty()) {
            const std::string& aside = unreadable_->setAsideAs;
            text = quillmet::tr(path + " n’a pas pu être lu (" + why + ") : il est gardé sous le nom " +
                                    aside + " et les réglages par défaut s’appliquent.",
                                path + " couldn't be read (" + why + "): it was kept as " + aside +
                                    " and the default settings apply.");
        } else {
            const std::string moveWhy = systemErrorText(unreadable_->moveError);
            text =
                quillmet::tr(path + " n’a pas pu être lu (" + why + ") ni mis de côté (" + moveWhy +
                                 ") : les réglages par défaut s’appliquent et les changements ne seront pas "
                                 "enregistrés.",
                             path + " couldn't be read (" + why + ") nor set aside (" + moveWhy +
                                 "): the default settings apply and changes won't be saved.");
        }
    }
    if (writeFailure_) {
        if (!text.empty()) text += "\n";
        text += quillmet::tr("Les réglages n’ont pas pu être enregistrés dans " + path + " (" +
                                 *writeFailure_ + ") : ils valent jusqu’à ce que Quillmet quitte.",
                             "Settings couldn't be saved to " + path + " (" + *writeFailure_ +
                                 "): they apply until Quillmet quits.");
    }
    if (text.empty()) return std::nullopt;
    return text;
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
