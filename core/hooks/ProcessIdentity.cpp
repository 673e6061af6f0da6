#include "ProcessIdentity.h"

#include "FileDescriptor.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quillmet {
namespace {

template <typename Number> std::optional<Number> readNumber(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<ProcessIdentity> ProcessIdentity::of(int32_t pid) {
    errno = ESRCH;
    if (pid <= 0) return std::nullopt;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    // One line of about 300 bytes; the name in it is at most 16.
    char buffer[1024];
    ssize_t length = 0;
    do {
        length = ::read(file.get(), buffer, sizeof buffer);
    } while (length < 0 && errno == EINTR);
    if (length == 0) errno = ESRCH; // gone while read
    if (length <= 0) return std::nullopt;
    errno = EINVAL;
    const std::string_view stat(buffer, static_cast<size_t>(length));
    // The name may hold blanks and parentheses: the fields follow the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> fields; // from the state (field 3) on
    for (size_t at = close + 1; at < stat.size() && fields.size() < 20;) {
        while (at < stat.size() && (stat[at] == ' ' || stat[at] == '\n'))
            ++at;
        const size_t end = std::min(stat.find_first_of(" \n", at), stat.size());
        if (end > at) fields.push_back(stat.substr(at, end - at));
        at = end;
    }
    if (fields.size() >= 1 && (fields[0] == "Z" || fields[0] == "X")) errno = ESRCH;
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return std::nullopt;
    const auto start = readNumber<uint64_t>(fields[19]); // field 22
    if (!start) return std::nullopt;
    return ProcessIdentity{pid, *start};
}

ProcessIdentity ProcessIdentity::self() {
    const int32_t pid = static_cast<int32_t>(::getpid());
    return of(pid).value_or(ProcessIdentity{pid, 0});
}

std::string ProcessIdentity::text() const {
    return std::to_string(pid) + " " + std::to_string(startTime);
}

std::optional<ProcessIdentity> ProcessIdentity::parse(std::string_view text) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto pid = readNumber<int32_t>(text.substr(0, space));
    const auto start = readNumber<uint64_t>(text.substr(space + 1));
    if (!pid || *pid <= 0 || !start) return std::nullopt;
    return ProcessIdentity{*pid, *start};
}

} // namespace quillmet
