#include "AtomicFile.h"

#include "Error.h"
#include "FileDescriptor.h"
#include "L10n.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmet {
namespace {

// Closes the descriptor and removes the temporary file unless committed.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {
        // O_EXCL refuses a name that already exists, even as a symbolic link. Mode 0600 keeps the
        // content private until chmod() sets the final mode.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Throwing from the constructor means the destructor does not run, so a file that already
        // had this name is not unlinked.
        if (fd_ < 0) fail();
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                fail();
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }
    void chmod(mode_t mode) {
        if (::fchmod(fd_, mode) != 0) fail();
    }
    void sync() {
        if (::fsync(fd_) != 0) fail();
    }
    void closeFile() {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail();
    }
    void renameTo(const std::filesystem::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) fail();
        committed_ = true;
    }
    // False when `target` exists: it is left as it was.
    bool renameToNew(const std::filesystem::path& target) {
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) return false;
            // A file system that cannot rename without replacing: a new link
            // fails just the same when the name is taken.
            if (errno != EINVAL && errno != ENOSYS) fail();
            if (::link(path_.c_str(), target.c_str()) != 0) {
                if (errno == EEXIST) return false;
                fail();
            }
            ::unlink(path_.c_str());
        }
        committed_ = true;
        return true;
    }

private:
    [[noreturn]] void fail() { throw SystemError(errno); }

    std::filesystem::path path_;
    int fd_ = -1;
    bool committed_ = false;
};

// Used both to make names and to recognise them later, so the two cannot drift apart:
// "journal.json" gives ".journal.json.tmp-".
std::string temporaryPrefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + ".tmp-";
}

// ".NAME.tmp-PID-HEX": the process that wrote it can be told from the name.
std::string temporaryName(const std::filesystem::path& path) {
    // Threads of one process share its id, so the random part tells their files apart; one
    // generator for each thread needs no lock.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::ostringstream name;
    // std::hex comes after the process id, which therefore stays decimal, as temporaryWriter()
    // parses it.
    name << temporaryPrefix(path) << ::getpid() << "-" << std::hex << generator();
    return name.str();
}

// The writer's process id of one of our temporary names for `path`.
std::optional<pid_t> temporaryWriter(const std::string& name, const std::string& prefix) {
    // The checks are strict because a match may lead to a deletion. With the prefix ".a.tmp-", the
    // name ".a.tmp-4242-9f3c" gives 4242, while ".a.tmp-42x-9f" and ".a.tmp--5-9f" give nothing.
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    std::string_view rest = std::string_view(name).substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return std::nullopt;
    pid_t pid = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    // Zero and negative ids are refused because kill() would take them for process groups.
    if (error != std::errc() || end != rest.data() + dash || pid <= 0) return std::nullopt;
    for (char c : rest.substr(dash + 1))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return pid;
}

// Temporary files left by a writer that was killed: ours by their name and
// owner, and their process gone. A live writer's file is never touched.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const std::string prefix = temporaryPrefix(path);
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // Clearing up is a side task: a folder that cannot be listed does not stop the write.
    if (error) return;
    int left = 10000; // a folder of any size costs a bounded walk
    for (const auto& entry : entries) {
        if (--left < 0) break;
        const std::string name = entry.path().filename().string();
        const auto pid = temporaryWriter(name, prefix);
        // A file with our own id may be one that another thread is writing at this moment.
        if (!pid || *pid == ::getpid()) continue;
        // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves it
        // gone; EPERM, for one, means it is alive under another user.
        if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        // lstat looks at the entry itself, so a symbolic link is not mistaken for the regular file
        // it points to.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        ::unlink(entry.path().c_str());
    }
}

mode_t defaultMode(const std::filesystem::path& path) {
    struct stat existing {};
    // An existing file keeps its permission bits; the mask removes the file type that st_mode also
    // holds.
    if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    // The umask can be read only by setting it, so the old value is put back at once. With a umask
    // of 022 a new file gets 0666 & ~022 = 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void AtomicFile::write(const std::filesystem::path& path, std::string_view bytes,
                       std::optional<mode_t> mode) {
    // A bare file name has an empty parent and means the current folder. Staying in the target's
    // folder keeps the rename on one file system, which it requires.
    auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    removeStaleTemporaries(folder, path);
    TemporaryFile temporary(folder / temporaryName(path));
    temporary.write(bytes);
    temporary.chmod(mode.value_or(defaultMode(path)));
    temporary.sync();
    temporary.closeFile();
    temporary.renameTo(path);
}

bool AtomicFile::create(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // New names differ from one file to the next: their temporaries share one
    // name of their own, so those of a killed writer are found again.
    const std::filesystem::path shared = folder / "new";
    removeStaleTemporaries(folder, shared);
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) return false;
    TemporaryFile temporary(folder / temporaryName(shared));
    temporary.write(bytes);
    temporary.chmod(mode);
    temporary.sync();
    temporary.closeFile();
    return temporary.renameToNew(path);
}

std::optional<std::string> AtomicFile::read(const std::filesystem::path& path) {
    int ignored = 0;
    return read(path, ignored);
}

FileDescriptor AtomicFile::openRegular(const std::filesystem::path& path, struct stat& info, int& error) {
    // Opened without blocking and checked before any read: a FIFO put in a
    // file's place would otherwise hang its reader for good.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        error = errno;
        return file;
    }
    // Checked on the open descriptor, not the path, so the file examined is the one that will be
    // read even if the path is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0) {
        error = errno;
        return FileDescriptor(-1);
    }
    if (!S_ISREG(info.st_mode)) {
        error = notRegular;
        return FileDescriptor(-1);
    }
    error = 0;
    return file;
}

std::optional<std::string> AtomicFile::read(const std::filesystem::path& path, int& error, size_t limit) {
    struct stat info {};
    const FileDescriptor file = openRegular(path, info, error);
    if (file.get() < 0) return std::nullopt;
    if (info.st_size > 0 && static_cast<uintmax_t>(info.st_size) > limit) {
        error = tooLarge;
        return std::nullopt;
    }
    const int fd = file.get();
    std::string bytes;
    if (info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return std::nullopt;
        }
        if (n == 0) break;
        // The size was checked, but a file can grow while it is read.
        if (bytes.size() + static_cast<size_t>(n) > limit) {
            error = tooLarge;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    error = 0;
    return bytes;
}

std::string systemErrorText(int error) {
    // The system's descriptions exist in English only here: the usual ones are
    // given in French too, so an error is wholly in the interface's language.
    switch (error) {
    case AtomicFile::notRegular:
        return tr("Ce n'est pas un fichier ordinaire", "Not a regular file");
    case AtomicFile::tooLarge:
        return tr("Fichier trop volumineux", "File too large");
    case EACCES:
        return tr("Permission refusée", "Permission denied");
    case EPERM:
        return tr("Opération non permise", "Operation not permitted");
    case ENOENT:
        return tr("Aucun fichier ou dossier de ce nom", "No such file or directory");
    case ENOSPC:
        return tr("Plus de place sur le disque", "No space left on device");
    case EDQUOT:
        return tr("Quota de disque dépassé", "Disk quota exceeded");
    case EROFS:
        return tr("Système de fichiers en lecture seule", "Read-only file system");
    case EISDIR:
        return tr("C'est un dossier", "Is a directory");
    case ENOTDIR:
        return tr("Ce n'est pas un dossier", "Not a directory");
    case ELOOP:
        return tr("Trop de niveaux de liens symboliques", "Too many levels of symbolic links");
    case EEXIST:
        return tr("Le fichier existe", "File exists");
    case EIO:
        return tr("Erreur d'entrée-sortie", "Input/output error");
    case ENAMETOOLONG:
        return tr("Nom de fichier trop long", "File name too long");
    case EMFILE:
        return tr("Trop de fichiers ouverts", "Too many open files");
    case EBUSY:
        return tr("Périphérique ou ressource occupé", "Device or resource busy");
    case EXDEV:
        return tr("Lien entre appareils invalide", "Invalid cross-device link");
    default:
        return std::strerror(error);
    }
}

} // namespace quillmet
