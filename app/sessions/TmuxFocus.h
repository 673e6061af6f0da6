#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// Brings an agent that runs inside tmux to its pane. The tmux server is asked
// (argument vectors, never a shell) which pane's tty is the agent's; that
// pane's window and the pane itself are selected, and the client showing the
// pane's session is the one whose terminal the desktop should raise.
class TmuxFocus {
public:
    struct Pane {
        std::string tty;
        std::string paneID;    // "%3"
        std::string windowID;  // "@2"
        std::string sessionID; // "$1"

        bool operator==(const Pane&) const = default;
    };

    struct Client {
        std::string tty;
        int32_t pid = 0;
        std::string sessionID;
        long long activity = 0; // last input, seconds since 1970

        bool operator==(const Client&) const = default;
    };

    // A pane that was selected, and the client to raise for it.
    struct Selected {
        Pane pane;
        std::optional<int32_t> clientPID;
    };

    // `program`: the tmux executable; unset, the first one on PATH, else /usr/bin/tmux.
    explicit TmuxFocus(std::optional<std::filesystem::path> program = std::nullopt,
                       std::filesystem::path proc = "/proc");

    // Selects the pane whose tty is `tty`, on the server the agent's own
    // environment names (its TMUX variable), else on the default server.
    // Nothing when no pane has that tty (or tmux is not there); otherwise the
    // process id of the most recently active client showing that pane's
    // session, nothing in it when no client shows it.
    std::optional<Selected> focus(const std::string& tty, std::optional<int32_t> agentPID) const;

    // The server socket in a process environment block (NUL-separated
    // "NAME=value" entries): the path part of TMUX="<socket>,<pid>,<index>".
    static std::optional<std::string> socketFromEnvironment(std::string_view environment);
    // One pane or client per line, fields separated by tabs, as asked for below.
    static std::vector<Pane> parsePanes(std::string_view output);
    static std::vector<Client> parseClients(std::string_view output);

    static constexpr std::string_view paneFormat = "#{pane_tty}\t#{pane_id}\t#{window_id}\t#{session_id}";
    static constexpr std::string_view clientFormat =
        "#{client_tty}\t#{client_pid}\t#{session_id}\t#{client_activity}";

private:
    std::optional<std::string> run(const std::optional<std::string>& socket,
                                   const std::vector<std::string>& arguments) const;

    std::optional<std::filesystem::path> program_;
    std::filesystem::path proc_;
};

} // namespace quillmet
