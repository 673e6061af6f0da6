/*
 * Runs a child program with pipes on its standard input and output, and gathers the result. It
 * merges the environment, spawns the child, then writes input and reads output in one poll loop
 * until the output ends or the time is up. After that it reaps the child and fills in the exit
 * status.
 */
#include "RunProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillmet::test {

ProcessResult runProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::string& input, std::chrono::milliseconds timeout) {
    ProcessResult result;
    int in[2], out[2];
    // Close-on-exec keeps these descriptors out of the child, apart from the copies dup2 makes on
    // 0 and 1. If the child held the write end of its own input, it would never see end of input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return result;

    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        // Splits at the first "=", so "A=b=c" gives the name A and the value "b=c".
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Values from the caller replace inherited ones of the same name.
    for (auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> envStrings;
    for (auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
    // The pointers lead into envStrings and argvCopy, so both must be complete before any pointer
    // is taken and must stay unchanged until the spawn.
    std::vector<char*> envp, args;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (auto& s : argvCopy) args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // Standard error is not redirected, so the child's messages go where the caller's own go.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return result;
    }

    ::signal(SIGPIPE, SIG_IGN);
    // SIGPIPE stays ignored in the whole process from here on, so writing to a child that closed
    // its input returns an error.
    size_t written = 0;
    // With nothing to write, the child gets end of input at once.
    if (input.empty()) {
        ::close(in[1]);
        in[1] = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    bool outOpen = true;
    while (outOpen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        int n = ::poll(fds, in[1] >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        // Once the writer has gone and no data is left, poll may report POLLHUP alone; the read
        // then returns 0 and ends the loop.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got <= 0) outOpen = false;
            else result.output.append(buffer, static_cast<size_t>(got));
        }
        if (in[1] >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = ::write(in[1], input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            // Closing after the last byte gives the child end of input. An error means it stopped
            // reading, which counts as a normal end of writing: its output is still collected.
            if (put < 0 || written == input.size()) {
                ::close(in[1]);
                in[1] = -1;
            }
        }
    }
    if (in[1] >= 0) ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal or by the timeout keeps the default of -1.
    if (!result.timedOut && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    result.inputWritten = written;
    return result;
}

} // namespace quillmet::test
