/*
 * Asks the file manager over the session bus to select a file, and opens the parent folder when
 * that cannot be done. show() decides at once when the file or the bus is absent; otherwise the
 * decision waits for the reply, which arrives through the event loop.
 */
#include "JournalReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>

#include <system_error>

namespace quillmet {
namespace {

QString localPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

void openFolder(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code overload reports a failure as false instead of throwing, so a missing folder
    // opens nothing.
    if (std::filesystem::is_directory(file.parent_path(), error))
        QDesktopServices::openUrl(JournalReveal::folderUrl(file));
}

// A file manager may need a moment to start; after this the folder opens instead.
constexpr int showItemsTimeout = 5000; // milliseconds

} // namespace

QStringList JournalReveal::itemUris(const std::filesystem::path& file) {
    // Full encoding gives a valid URI: a space in the name becomes %20.
    return {QUrl::fromLocalFile(localPath(file)).toString(QUrl::FullyEncoded)};
}

QUrl JournalReveal::folderUrl(const std::filesystem::path& file) {
    return QUrl::fromLocalFile(localPath(file.parent_path()));
}

void JournalReveal::show(const std::filesystem::path& file) {
    std::error_code error;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!std::filesystem::exists(file, error) || !bus.isConnected()) {
        openFolder(file);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << itemUris(file) << QString();
    // Asynchronous: the panel never waits for the file manager.
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, showItemsTimeout), QCoreApplication::instance());
    // The path is captured by value because the reply comes after show() has returned. A timeout
    // also arrives here as an error.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [file](QDBusPendingCallWatcher* finished) {
        if (finished->isError()) openFolder(file);
        finished->deleteLater();
    });
}

} // namespace quillmet
