// The bench program run again as the other user of a flood: under user 65534
// through setpriv when the bench runs as root, else as this same user. It
// signs that it is ready with a first line starting "READY", and ends when its
// standard input closes.
#pragma once

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quillmet::bench {

struct OtherUserProcess {
    pid_t pid = -1;
    int input = -1;
    bool otherUser = false;
    std::string ready; // its first line, as far as it has come within a minute

    // `arguments`: the program first.
    explicit OtherUserProcess(const std::vector<std::string>& arguments) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        otherUser = ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
        std::vector<std::string> argv;
        if (otherUser) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        for (const auto& a : arguments)
            argv.push_back(a);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        char line[64] = {};
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 60000) > 0 && ::read(out[0], line, sizeof line - 1) > 0) ready = line;
        ::close(out[0]);
        if (ready.rfind("READY", 0) != 0)
            std::fprintf(stderr, "%s did not start\n", arguments.front().c_str());
    }
    ~OtherUserProcess() {
        ::close(input);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;
};

} // namespace quillmet::bench
