/*
 * Starts a dbus-daemon with its own configuration and socket directory, and stops it when the
 * object goes away. The constructor writes the configuration, spawns the daemon and waits on a
 * pipe for the address it prints, so a non-empty address() means the daemon has reported where it
 * listens. If asked to act as the session bus, it also points the environment variable there, and
 * the destructor puts the earlier value back. The environment belongs to the whole process, so
 * such objects must be destroyed in reverse order of creation.
 */
#include "PrivateSessionBus.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quillmet::test {

PrivateSessionBus::PrivateSessionBus(bool asSessionBus) : asSessionBus_(asSessionBus) {
    // An unset variable leaves savedAddress_ empty, which tells the destructor to unset it again
    // and not to set it to an empty string.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedAddress_ = old;
    const auto config = dir_ / "bus.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the daemon reads it.
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir="
        << dir_.path().string()
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    int fds[2];
    // Plain pipe, without close-on-exec: the daemon must inherit the write end, whose number it
    // gets in --print-address.
    if (::pipe(fds) != 0) return;
    // With --nofork the spawned pid remains the daemon's own, so the destructor can signal it and
    // wait for it.
    std::vector<std::string> args{"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                                  "--print-address=" + std::to_string(fds[1])};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The daemon keeps none of the test's output streams: were the test to
    // crash, a daemon left behind would otherwise hold its runner waiting.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return;
    }
    pid_ = pid;
    std::string line;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    // Reads one byte at a time up to the newline. The parent has closed its own write end, so a
    // daemon that exits early gives end of stream here and not a wait for the full timeout.
    while (::poll(&wait, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(fds[0]);
    address_ = line;
    // Without an address the variable is left alone.
    if (asSessionBus_ && !address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
    if (asSessionBus_) {
        if (savedAddress_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // The check matters: kill with -1 would signal every process the user may signal. Waiting for
    // the daemon also means it has exited before dir_ is destroyed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

} // namespace quillmet::test
