#include "Snapshot.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quillmet {

std::optional<std::string> Snapshot::value(std::string_view flag, const std::vector<std::string>& arguments) {
    auto found = std::find(arguments.begin(), arguments.end(), flag);
    if (found == arguments.end() || std::next(found) == arguments.end()) return std::nullopt;
    return *std::next(found);
}

std::optional<std::string> Snapshot::value(std::string_view flag) {
    return value(flag, processArguments());
}

bool Snapshot::isActive(const std::vector<std::string>& arguments) {
    return value("--snapshot", arguments).has_value();
}

bool Snapshot::isActive() {
    return isActive(processArguments());
}

std::vector<std::string> Snapshot::processArguments() {
    std::vector<std::string> arguments;
    if (QCoreApplication::instance() != nullptr) {
        const QStringList list = QCoreApplication::arguments();
        arguments.reserve(static_cast<size_t>(list.size()));
        for (const QString& argument : list)
            arguments.push_back(argument.toStdString());
        return arguments;
    }
    // Before the application object exists: the kernel's copy of the command line,
    // NUL-separated.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    while (std::getline(in, argument, '\0'))
        arguments.push_back(argument);
    return arguments;
}

} // namespace quillmet
