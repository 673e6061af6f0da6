#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmet {

// The support folder ~/.quillmet and the files the relay and the application share.
struct QuillmetPaths {
    std::filesystem::path root;

    static constexpr uint16_t defaultPort = 47823;

    explicit QuillmetPaths(const std::filesystem::path& home) : root(home / ".quillmet") {}

    // The paths for the current user's home folder ($HOME, else the password database).
    static QuillmetPaths forCurrentUser();
    static std::filesystem::path homeFolder();

    std::filesystem::path tokenFile() const { return root / "token"; }
    // The token as a curl header line, so the relay never carries it on a command line.
    std::filesystem::path tokenHeaderFile() const { return root / "token.header"; }
    // The port the server listens on, then on a second line the id and start
    // time of the process that holds it: "47823\n1234 5678", no line end.
    std::filesystem::path portFile() const { return root / "port"; }
    std::filesystem::path hookScript() const { return root / "hook.sh"; }
    std::filesystem::path backups() const { return root / "backups"; }
    std::filesystem::path journalFile() const { return root / "journal.jsonl"; }
    std::filesystem::path usageLog() const { return root / "usage.log"; }

    // Prepares the folder, the token and the relay; returns the token. Throws
    // Error when a step fails, naming the folder and the cause and saying what
    // to do; a folder of another user's is refused. The port file is left as
    // it is: only a listening server writes it (publishPort).
    std::string prepare() const;

    // A path of the support folder as the user reads it: "~/.quillmet/backups".
    std::string shown(const std::filesystem::path& path) const;

    // Replaces the port file with the port this process now listens on, and
    // this process as its holder. Called once bound, before any connection is
    // taken: the relay talks only to a port whose holder is alive and this
    // user's, so until then it finds the previous run's file, or none.
    void publishPort(uint16_t port) const;

    // 32 random bytes as 64 lower-case hexadecimal digits; throws when the
    // system's generator fails.
    static std::string randomToken();
};

} // namespace quillmet
