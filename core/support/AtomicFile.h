#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "Error.h"
#include "FileDescriptor.h"

namespace quillmet {

// Whole-file replacement that readers never see half done: the bytes go to a
// temporary file in the same folder, are flushed to disk, get their final
// permissions, and only then take the file's name.
class AtomicFile {
public:
    AtomicFile() = delete;

    // Throws Error with the system's description when any step fails; the old
    // file, if any, is then left as it was. Without a mode, a new file gets
    // 0666 less the umask and an existing file keeps its own permissions.
    static void write(const std::filesystem::path& path, std::string_view bytes,
                      std::optional<mode_t> mode = std::nullopt);

    // The same for a file that must not exist yet: it appears whole under its
    // name or not at all, and an existing file of that name is never
    // replaced. False, with nothing written, when the name is taken.
    static bool create(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

    // Files the program reads are at most this large unless a caller says
    // otherwise: a damaged or hostile file never costs more memory than this.
    static constexpr size_t defaultLimit = 16u << 20;

    // The whole file, or nothing when it cannot be read, is not a regular
    // file or holds more than `limit` bytes. Never blocks: a FIFO or a device
    // in the file's place is refused.
    static std::optional<std::string> read(const std::filesystem::path& path);

    // The same, telling why there is nothing: `error` is the errno of the
    // failure (ENOENT when there is no file), notRegular or tooLarge.
    static constexpr int notRegular = -1;
    static constexpr int tooLarge = -2;
    static std::optional<std::string> read(const std::filesystem::path& path, int& error,
                                           size_t limit = defaultLimit);

    // The file opened for reading, without blocking, with its status in
    // `info`; -1 as descriptor, with `error` set as above, when it cannot be
    // opened or is not a regular file.
    static FileDescriptor openRegular(const std::filesystem::path& path, struct stat& info, int& error);
};

// The system's description of errno (or of notRegular and tooLarge), as a
// user-facing text.
std::string systemErrorText(int error);

// A failed system call, worded by systemErrorText(); callers that word some
// causes their own way (a full disk, say) read the errno back.
class SystemError : public Error {
public:
    explicit SystemError(int code) : Error(systemErrorText(code)), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

} // namespace quillmet
