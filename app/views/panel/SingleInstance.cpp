#include "SingleInstance.h"

#include "Error.h"
#include "L10n.h"
#include "QuillmetPaths.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmet {
namespace {

constexpr char request[] = "activate\n";
constexpr char answer[] = "ok\n";

// A folder of this user's only, made when missing.
bool privateFolder(const std::filesystem::path& folder, bool create) {
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test below even if it points to a private folder.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT || !create) return false;
        // EEXIST means another process made the folder in between. It is then looked at again and
        // judged like one that was already there.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (::lstat(folder.c_str(), &status) != 0) return false;
    }
    // The mask covers the group and other bits: 0700 leaves 0 and passes, 0755 leaves 055 and is
    // refused.
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

std::string failure(const std::filesystem::path& folder) {
    return quillmet::tr("Le dossier d'exécution ", "The runtime folder ") + folder.string() +
           quillmet::tr(" n'est pas privé : Quillmet ne peut pas vérifier qu'il ne tourne qu'une fois.",
                        " is not private: Quillmet cannot make sure it runs only once.");
}

// Creates the folders missing down to `folder`, 0700 as the cache folder
// should be when it is made. Errors are left to the check that follows.
void createParents(const std::filesystem::path& folder) {
    if (folder.empty() || folder == folder.parent_path()) return;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) == 0) return;
    createParents(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

} // namespace

std::filesystem::path SingleInstance::runtimeFolder() {
    std::filesystem::path folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/' && privateFolder(runtime, false)) {
        folder = std::filesystem::path(runtime) / "quillmet";
    } else {
        // Never a name in the shared temporary folder: anyone can make it
        // first and keep the application from starting. The user's cache
        // folder is in their home, where no one else can.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const std::filesystem::path base = cache != nullptr && *cache == '/'
                                               ? std::filesystem::path(cache)
                                               : QuillmetPaths::homeFolder() / ".cache";
        folder = base / "quillmet-runtime";
        createParents(base);
    }
    if (!privateFolder(folder, true)) throw Error(failure(folder));
    return folder;
}

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(runtimeFolder(), parent) {}

SingleInstance::SingleInstance(std::filesystem::path folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

// The server closes first, because closing removes the socket file. Once the lock is free another
// process may put its own socket at the same path.
SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lockFile_ >= 0) ::close(lockFile_);
}

QString SingleInstance::socketPath() const {
    return QString::fromStdString((folder_ / "instance").string());
}

SingleInstance::Role SingleInstance::start(int timeoutMs) {
    if (!privateFolder(folder_, true)) throw Error(failure(folder_));
    const std::filesystem::path lock = folder_ / "instance.lock";
    // O_NOFOLLOW refuses a link in the lock's place. O_CLOEXEC keeps the descriptor out of
    // programs started from here, which would otherwise hold the lock after this process ends.
    lockFile_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFile_ < 0) throw Error(failure(folder_));
    // Held for the life of the process; the system lets it go with the process.
    if (::flock(lockFile_, LOCK_EX | LOCK_NB) == 0) {
        listen();
        return Role::primary;
    }
    ::close(lockFile_);
    // Reset so the destructor does not close a number that may since belong to another file.
    lockFile_ = -1;
    if (handOver(timeoutMs)) return Role::handedOver;
    throw Error(quillmet::tr("Quillmet tourne déjà mais ne répond pas.",
                             "Quillmet is already running but does not answer."));
}

bool SingleInstance::handOver(int timeoutMs) const {
    // The running process may still be starting: try until the deadline.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        // The wait is at least 1 ms, even when the deadline passes between the loop's test and
        // this call.
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(request);
            socket.flush();
            // The answer may arrive in pieces, so reading waits for its 3 bytes. A closed
            // connection or a timeout ends the wait, and the next round starts with a new socket.
            while (socket.bytesAvailable() < static_cast<qint64>(std::strlen(answer)) &&
                   !deadline.hasExpired()) {
                if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
                    break;
            }
            if (socket.readAll().startsWith(answer)) return true;
        }
        // A refused connection fails at once; the pause keeps the retries from spinning.
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::listen() {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock: a socket file left by a process that ended is stale.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) {
        throw Error(quillmet::tr("Quillmet ne peut pas écouter sur ", "Quillmet cannot listen on ") +
                    socketPath().toStdString() + quillmet::tr(" : ", ": ") +
                    server_->errorString().toStdString());
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A request can come in parts: an unfinished line waits for the next readyRead,
                // but past 64 bytes without a line end the caller is cut off.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64) socket->disconnectFromServer();
                    return;
                }
                const QByteArray line = socket->readLine(64);
                if (line == request) {
                    // The answer goes out before the signal, so the waiting launch is not held up
                    // by whatever opening the panel takes.
                    socket->write(answer);
                    socket->flush();
                    emit activationRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

} // namespace quillmet
