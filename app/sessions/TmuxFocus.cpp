/*
 * Finds the tmux pane that owns a given tty, selects it, and reports which client shows it. The
 * path runs from the agent's environment block to a server socket, then through up to three tmux
 * calls: list the panes, select the match, list the clients. Each call's text output goes through
 * a tab-separated parser that drops malformed lines. A failure before the pane is known ends the
 * search with nothing, while a later one only leaves the client unset.
 */
#include "TmuxFocus.h"

#include "ChildProcess.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace quillmet {

namespace {

// tmux answers at once; a server that hangs must not hold the main thread long.
constexpr std::chrono::milliseconds tmuxTimeout{3000};

// Empty parts are kept, so n separators always give n + 1 parts and an empty text gives one empty
// part. The views point into the given text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12x", an empty field and a value too large for the type
    // all give nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::filesystem::path> tmuxOnPath() {
    if (const char* path = std::getenv("PATH")) {
        for (std::string_view folder : split(path, ':')) {
            // By convention an empty PATH entry means the current directory. Skipping it and
            // relative entries keeps the result independent of where the process was started.
            if (folder.empty() || folder.front() != '/') continue;
            std::filesystem::path candidate = std::filesystem::path(folder) / "tmux";
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    if (::access("/usr/bin/tmux", X_OK) == 0) return std::filesystem::path("/usr/bin/tmux");
    return std::nullopt;
}

} // namespace

// PATH is searched once, here, and only when no program was given. program_ may still end up
// empty, which focus() checks before it calls run().
TmuxFocus::TmuxFocus(std::optional<std::filesystem::path> program, std::filesystem::path proc)
    : program_(program ? std::move(program) : tmuxOnPath()), proc_(std::move(proc)) {}

std::optional<std::string> TmuxFocus::socketFromEnvironment(std::string_view environment) {
    constexpr std::string_view name = "TMUX=";
    for (std::string_view entry : split(environment, '\0')) {
        // The name includes the equals sign, so TMUX_PANE=%1 is not taken for it. The first
        // matching entry decides the result, even when its value turns out to be malformed.
        if (entry.substr(0, name.size()) != name) continue;
        std::string_view value = entry.substr(name.size());
        // "<socket>,<server pid>,<session index>": the socket path may itself hold commas.
        for (int field = 0; field < 2; ++field) {
            // Cutting from the right keeps commas in the path: "/tmp/a,b,1234,0" becomes
            // "/tmp/a,b,1234", then "/tmp/a,b".
            const size_t comma = value.rfind(',');
            if (comma == std::string_view::npos) return std::nullopt;
            value = value.substr(0, comma);
        }
        if (value.empty() || value.front() != '/') return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

std::vector<TmuxFocus::Pane> TmuxFocus::parsePanes(std::string_view output) {
    std::vector<Pane> panes;
    for (std::string_view line : split(output, '\n')) {
        const auto fields = split(line, '\t');
        // The newline at the end of the output leaves one empty line, which has a single field and
        // is dropped here. The session id is the one field allowed to be empty.
        if (fields.size() != 4 || fields[0].empty() || fields[1].empty() || fields[2].empty()) continue;
        panes.push_back(
            {std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3])});
    }
    return panes;
}

std::vector<TmuxFocus::Client> TmuxFocus::parseClients(std::string_view output) {
    std::vector<Client> clients;
    for (std::string_view line : split(output, '\n')) {
        const auto fields = split(line, '\t');
        if (fields.size() != 4) continue;
        const auto pid = number<int32_t>(fields[1]);
        if (!pid || *pid <= 1) continue;
        // An unreadable activity counts as 0, which still beats the -1 that focus() starts from,
        // so such a client can be chosen when no other is more recent.
        clients.push_back(
            {std::string(fields[0]), *pid, std::string(fields[2]), number<long long>(fields[3]).value_or(0)});
    }
    return clients;
}

// Dereferences program_, so callers must have checked it. The socket option precedes the command
// because it belongs to tmux itself. A child that gave no result and one that exited with an error
// look the same to the caller.
std::optional<std::string> TmuxFocus::run(const std::optional<std::string>& socket,
                                          const std::vector<std::string>& arguments) const {
    std::vector<std::string> full;
    if (socket) full = {"-S", *socket};
    full.insert(full.end(), arguments.begin(), arguments.end());
    auto result = ChildProcess::run(program_->string(), full, tmuxTimeout);
    if (!result || result->exitStatus != 0) return std::nullopt;
    return std::move(result->output);
}

std::optional<TmuxFocus::Selected> TmuxFocus::focus(const std::string& tty,
                                                    std::optional<int32_t> agentPID) const {
    if (!program_ || tty.empty()) return std::nullopt;
    std::optional<std::string> socket;
    if (agentPID && *agentPID > 1) {
        // If the file cannot be opened the text is empty, no socket is found, and the default
        // server is asked.
        std::ifstream file(proc_ / std::to_string(*agentPID) / "environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        socket = socketFromEnvironment(environment);
    }

    const auto listed = run(socket, {"list-panes", "-a", "-F", std::string(paneFormat)});
    if (!listed) return std::nullopt;
    std::optional<Pane> pane;
    for (auto& candidate : parsePanes(*listed)) {
        if (candidate.tty == tty) {
            pane = std::move(candidate);
            break;
        }
    }
    if (!pane) return std::nullopt;

    // The lone ";" argument is tmux's own command separator, so both selections travel in one
    // call. The outcome is not examined; the client lookup follows either way.
    run(socket, {"select-window", "-t", pane->windowID, ";", "select-pane", "-t", pane->paneID});

    std::optional<int32_t> shownBy;
    long long latest = -1;
    if (const auto clients = run(socket, {"list-clients", "-F", std::string(clientFormat)})) {
        for (const auto& client : parseClients(*clients)) {
            // On equal activity the earlier client stays: with 100, 250 and 250 the second one is
            // kept.
            if (client.sessionID != pane->sessionID || client.activity <= latest) continue;
            latest = client.activity;
            shownBy = client.pid;
        }
    }
    return Selected{std::move(*pane), shownBy};
}

} // namespace quillmet
