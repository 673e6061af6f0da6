#include "AtomicFile.h"

#include "Error.h"

#include <cerrno>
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
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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

private:
    [[noreturn]] void fail() { throw Error(systemErrorText(errno)); }

    std::filesystem::path path_;
    int fd_ = -1;
    bool committed_ = false;
};

std::string temporaryName(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::ostringstream name;
    name << "." << path.filename().string() << ".tmp-" << ::getpid() << "-" << std::hex << generator();
    return name.str();
}

mode_t defaultMode(const std::filesystem::path& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void AtomicFile::write(const std::filesystem::path& path, std::string_view bytes, std::optional<mode_t> mode) {
    auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    TemporaryFile temporary(folder / temporaryName(path));
    temporary.write(bytes);
    temporary.chmod(mode.value_or(defaultMode(path)));
    temporary.sync();
    temporary.closeFile();
    temporary.renameTo(path);
}

std::optional<std::string> AtomicFile::read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return content.str();
}

std::string systemErrorText(int error) { return std::strerror(error); }

} // namespace quillmet
