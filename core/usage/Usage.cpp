#include "Usage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "AtomicFile.h"
#include "FileDescriptor.h"
#include "L10n.h"
#include "QuillmetPaths.h"

namespace quillmet {

std::string usageProviderID(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::claude:
        return "claude";
    case UsageProvider::codex:
        return "codex";
    case UsageProvider::cursor:
        return "cursor";
    case UsageProvider::grok:
        return "grok";
    }
    return "claude";
}

std::string usageProviderDisplayName(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::claude:
        return "Claude";
    case UsageProvider::codex:
        return "Codex";
    case UsageProvider::cursor:
        return "Cursor";
    case UsageProvider::grok:
        return "Grok";
    }
    return "Claude";
}

std::optional<UsageProvider> usageProviderFromID(std::string_view text) {
    for (auto provider : allUsageProviders) {
        if (usageProviderID(provider) == text) return provider;
    }
    return std::nullopt;
}

UsageWindow::UsageWindow(std::string id, std::string title, double usedPercent, std::optional<Date> resetsAt,
                         std::optional<double> duration)
    : id(std::move(id)), title(std::move(title)), resetsAt(resetsAt), duration(duration) {
    // NaN compares false both ways; it is stored as 0 like any value not above 0.
    if (!(usedPercent > 0)) {
        this->usedPercent = 0;
    } else if (usedPercent > 100) {
        this->usedPercent = 100;
    } else {
        this->usedPercent = usedPercent;
    }
}

std::optional<double> UsageWindow::timeRemainingFraction(Date now) const {
    if (!resetsAt || !duration || !(*duration > 0)) return std::nullopt;
    // In floating seconds: a far-off reset time must not overflow the clock's ticks.
    double left = std::chrono::duration<double>(resetsAt->time_since_epoch()).count() -
                  std::chrono::duration<double>(now.time_since_epoch()).count();
    return std::clamp(left / *duration, 0.0, 1.0);
}

UsageError::UsageError(Kind kind, std::string value, int status)
    : Error(describe(kind, value, status)), kind_(kind), value_(std::move(value)), status_(status) {}

UsageError UsageError::notSignedIn(std::string sentence) {
    return {Kind::notSignedIn, std::move(sentence), 0};
}
UsageError UsageError::expired(std::string sentence) {
    return {Kind::expired, std::move(sentence), 0};
}
UsageError UsageError::http(int status) {
    return {Kind::http, {}, status};
}
UsageError UsageError::network(NetworkFailure failure) {
    switch (failure) {
    case NetworkFailure::couldNotResolve:
        return {Kind::network,
                tr("le nom du serveur est introuvable (DNS).", "the server's name could not be found (DNS)."),
                0};
    case NetworkFailure::couldNotConnect:
        return {Kind::network, tr("connexion au serveur impossible.", "could not connect to the server."), 0};
    case NetworkFailure::timedOut:
        return {Kind::network,
                tr("le serveur n'a pas répondu à temps.", "the server did not answer in time."), 0};
    case NetworkFailure::tls:
        return {Kind::network,
                tr("la connexion sécurisée (TLS) a échoué.", "the secure connection (TLS) failed."), 0};
    case NetworkFailure::other:
        break;
    }
    return {Kind::network, tr("la requête n'a pas abouti.", "the request did not go through."), 0};
}
UsageError UsageError::unreadable() {
    return {Kind::unreadable, {}, 0};
}

std::string UsageError::describe(Kind kind, const std::string& value, int status) {
    switch (kind) {
    case Kind::notSignedIn:
    case Kind::expired:
        return value;
    case Kind::http:
        if (status == 429)
            return tr("Trop de requêtes, nouvel essai plus tard.", "Too many requests, will retry later.");
        return tr("Réponse inattendue du serveur (HTTP ", "Unexpected server response (HTTP ") +
               std::to_string(status) + ").";
    case Kind::network:
        return tr("Réseau indisponible : ", "Network unavailable: ") + value;
    case Kind::unreadable:
        return tr("Format de réponse inconnu.", "Unknown response format.");
    }
    return tr("Format de réponse inconnu.", "Unknown response format.");
}

std::string UsageError::errorDescription() const {
    return describe(kind_, value_, status_);
}

std::string UsageLog::escaped(std::string_view text) {
    // Keys and error texts come from servers and other programs: a line feed in
    // them must not start a line of its own in the log.
    std::string out;
    out.reserve(text.size());
    int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else if (u_charType(c) == U_CONTROL_CHAR) {
            switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                char code[16];
                std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
                out += code;
            }
            }
        } else {
            out.append(text.data() + start, static_cast<size_t>(i - start));
        }
    }
    return out;
}

namespace {

// Keeps the newest whole lines of the open log, at most half its bound, in a
// file that replaces it atomically: a reader sees the old file or the new one.
void trimLog(int fd, const std::string& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size <= static_cast<off_t>(UsageLog::maxSize)) return;
    // One byte before the kept half tells whether it starts on a line of its own.
    const size_t wanted = UsageLog::maxSize / 2 + 1;
    std::string tail(wanted, '\0');
    size_t got = 0;
    while (got < wanted) {
        const ssize_t n =
            ::pread(fd, tail.data() + got, wanted - got, info.st_size - static_cast<off_t>(wanted - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        got += static_cast<size_t>(n);
    }
    const size_t lineEnd = tail.find('\n');
    tail.erase(0, lineEnd == std::string::npos ? tail.size() : lineEnd + 1);
    try {
        AtomicFile::write(path, tail, 0600);
    } catch (...) {
        // The log goes on growing; the next line tries again.
    }
}

} // namespace

void UsageLog::write(std::string_view line) {
    std::string path;
    try {
        path = QuillmetPaths::forCurrentUser().usageLog().string();
    } catch (...) {
        return;
    }

    std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (!gmtime_r(&now, &utc)) return;
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) return;

    std::string text = stamp;
    text += ' ';
    text += escaped(line);
    text += '\n';

    // Fetchers of different providers write at the same time: one O_APPEND
    // write per line keeps every line whole, where seeking to the end first
    // would let one line overwrite another; and a trim, which replaces the
    // file, must not lose a line written to the old one meanwhile.
    static std::mutex writing;
    const std::lock_guard lock(writing);
    // Opened without blocking: a FIFO put in the log's place would otherwise
    // hold the fetch that writes to it for good. The folder is never created here.
    const FileDescriptor file(
        ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
    if (file.get() < 0) return;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    while (::write(file.get(), text.data(), text.size()) < 0 && errno == EINTR) {
    }
    if (static_cast<uintmax_t>(info.st_size) + text.size() > maxSize) trimLog(file.get(), path);
}

std::string UsageLog::keys(std::string_view body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return "non-JSON (" + std::to_string(body.size()) + " octets)";
    }
    std::string out;
    bool first = true;
    // nlohmann's object keeps its keys sorted by byte order.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += it.key();
    }
    return out;
}

} // namespace quillmet
