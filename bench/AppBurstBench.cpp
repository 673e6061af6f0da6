// What a burst of permission requests and a run of decisions cost the real
// application (its whole model and views, under the display it is given).
//   1. A PreToolUse sent through the real relay while 1,000 requests arrive:
//      at the burst's start, in its middle and just after its last request,
//      beside the same call with nothing held (the floor).
//   2. Decisions one after another (requests left to their countdown, which
//      answers, counts and journals them like a click): the main thread's CPU
//      time per decision, and how many times the settings file was replaced
//      per decision.
// Several builds can be measured in the same run, round by round, to compare
// them: give their application binaries after the counts. A tray is there
// (one that shows nothing), so the panel stays closed. The island is off
// unless --island is given, so that its countdown's frames do not hide the
// decisions' own cost.
// Run by hand, inside `unshare -n` (with `ip link set lo up`) and xvfb-run:
//   bench_AppBurstBench [--island] [--spacing=seconds] [burst] [decisions] [rounds] [application...]
#include "AppProcess.h"
#include "BenchStats.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <map>
#include <sys/inotify.h>

using namespace quillmet::bench;

namespace {

// Counts the times a file in `folder` named `name` is replaced by a rename
// (how both the old and the new writer put a new file in place). Read as they
// come: the system folds an event into the one before it while that one is
// still unread.
class Replacements {
public:
    Replacements(const std::filesystem::path& folder, std::string name) : name_(std::move(name)) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
        reader_ = std::thread([this] { read(); });
    }
    ~Replacements() {
        stop_ = true;
        reader_.join();
        ::close(fd_);
    }
    Replacements(const Replacements&) = delete;
    Replacements& operator=(const Replacements&) = delete;

    // The replacements since the last call.
    int take() { return count_.exchange(0); }

private:
    void read() {
        alignas(inotify_event) char buffer[65536];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t offset = 0; offset < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0 && name_ == event->name) ++count_;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_ = -1;
    std::string name_;
    std::atomic<int> count_{0};
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// A system tray that takes no icon: the application believes it has one, so
// its panel stays closed as on a desktop with a tray, and only the icon's own
// drawing is measured.
class SilentTray {
public:
    SilentTray() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return;
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 1, 1, 0, 0, 0);
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        XSetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False), window_, CurrentTime);
        XSync(display_, False);
    }
    ~SilentTray() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    SilentTray(const SilentTray&) = delete;
    SilentTray& operator=(const SilentTray&) = delete;

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

struct Figures {
    std::map<std::string, std::vector<double>> values;
    void add(const std::string& name, double value) { values[name].push_back(value); }
};

// One round of one build.
struct Options {
    size_t burst = 1000;
    int decisions = 20;
    double spacing = 0.3; // seconds between two decisions
    bool island = false;
};

bool measure(const std::string& binary, const Options& options, Figures& figures) {
    const size_t burst = options.burst;
    const int decisions = options.decisions;
    const bool island = options.island;
    constexpr double wait = 3; // each request's countdown, seconds
    AppProcess app(binary,
                   "{\"waitSeconds\": " + std::to_string(wait) +
                       ", \"notifyPermission\": false, \"showIsland\": " + (island ? "true" : "false") + "}");
    if (!app.waitReady(30)) {
        std::printf("  %s did not start\n", binary.c_str());
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));

    // The main thread with nothing to do, for as long as the decisions will take.
    const double phase = decisions * options.spacing + wait + 1;
    const double idleBefore = app.mainThreadRunSeconds();
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(phase));
    const double idleRate = (app.mainThreadRunSeconds() - idleBefore) / secondsSince(idleStart);

    std::vector<double> floor;
    for (int i = 0; i < 7; ++i)
        floor.push_back(app.relay("PreToolUse", "probe"));

    // 1. The burst, with a relayed call at its start, in its middle and just
    // after it, and the same call sent straight to the server beside each (the
    // application's share of the wait, without the relay's).
    const std::string input =
        R"(,"tool_name":"Bash","tool_input":{"command":")" + std::string(200, 'x') + "\"}";
    std::vector<int> fds(burst, -1);
    const char* moments[] = {"start", "middle", "just after"};
    double relayed[3] = {-1, -1, -1};
    double direct[3] = {-1, -1, -1};
    std::vector<std::thread> probes;
    const auto probe = [&](int moment) {
        probes.emplace_back([&, moment] { relayed[moment] = app.relay("PreToolUse", "probe"); });
        probes.emplace_back([&, moment] { direct[moment] = app.roundTrip("PreToolUse", "direct", 60); });
    };
    for (size_t i = 0; i < burst; ++i) {
        fds[i] = app.send("PermissionRequest", "s" + std::to_string(i), input);
        if (i == 0) probe(0);
        if (i == burst / 2) probe(1);
    }
    probe(2);
    for (std::thread& thread : probes)
        thread.join();
    // Taken in once a call of the last request's session comes back (a
    // session's calls keep their order).
    const bool takenIn = app.roundTrip("PreToolUse", "s" + std::to_string(burst - 1), 60) >= 0;
    // The relay alone while the burst's connections stay open: its cost
    // beside the floor is its own, not the application's.
    std::vector<double> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(app.relay("PreToolUse", "probe"));
    // Every agent hangs up before its countdown ends.
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::seconds(5));

    // 2. Decisions, one every `spacing`, each answered by its countdown.
    Replacements replacements(app.home() / ".config" / "Quillmet", "Quillmet.json");
    replacements.take();
    std::vector<int> decided;
    const double before = app.mainThreadRunSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < decisions; ++i) {
        decided.push_back(app.send("PermissionRequest", "d" + std::to_string(i), input));
        std::this_thread::sleep_for(std::chrono::duration<double>(options.spacing));
    }
    int answered = 0;
    for (int fd : decided) {
        if (fd < 0) continue;
        if (readAll(fd, wait + 10).rfind("HTTP/1.1 200", 0) == 0) ++answered;
        ::close(fd);
    }
    // The settings' last write, a moment after the last decision.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double elapsed = secondsSince(start);
    const double mainThread = app.mainThreadRunSeconds() - before;
    const int writes = replacements.take();

    std::printf("  %s: relay floor %.3f s, %.3f s with the burst held; burst of %zu%s:\n", binary.c_str(),
                median(floor), median(held), burst, takenIn ? "" : " (NOT all taken in)");
    for (int moment = 0; moment < 3; ++moment) {
        std::printf("    %-10s relay %.3f s, straight to the server %.3f s\n", moments[moment],
                    relayed[moment], direct[moment]);
        figures.add(std::string("relay, burst ") + moments[moment] + " s", relayed[moment]);
        figures.add(std::string("direct, burst ") + moments[moment] + " s", direct[moment]);
    }
    std::printf("    %d of %d decided, %.2f s apart; main thread %.1f ms per decision (%.1f ms over its idle "
                "%.1f %%); "
                "%.2f settings writes per decision\n",
                answered, decisions, options.spacing, 1000 * mainThread / decisions,
                1000 * (mainThread - idleRate * elapsed) / decisions, 100 * idleRate,
                static_cast<double>(writes) / decisions);
    figures.add("relay floor s", median(floor));
    figures.add("relay, burst held s", median(held));
    figures.add("main thread ms/decision", 1000 * mainThread / decisions);
    figures.add("main thread over idle ms/decision", 1000 * (mainThread - idleRate * elapsed) / decisions);
    figures.add("settings writes/decision", static_cast<double>(writes) / decisions);
    return app.running();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--island")
            options.island = true;
        else if (argument.rfind("--spacing=", 0) == 0)
            options.spacing = std::stod(argument.substr(10));
        else
            arguments.push_back(argument);
    }
    if (arguments.size() > 0) options.burst = std::stoul(arguments[0]);
    if (arguments.size() > 1) options.decisions = std::stoi(arguments[1]);
    const int rounds = arguments.size() > 2 ? std::stoi(arguments[2]) : 2;
    std::vector<std::string> binaries(arguments.begin() + std::min<size_t>(3, arguments.size()),
                                      arguments.end());
    if (binaries.empty()) binaries.emplace_back(QUILLMET_APP_BINARY);
    const size_t burst = options.burst;
    // The bench's own connections, beside the application's.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * burst + 256);
    ::setrlimit(RLIMIT_NOFILE, &limit);

    const SilentTray tray;
    std::map<std::string, Figures> figures;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        // Every other round in the opposite order: neither build always goes first.
        std::vector<std::string> order = binaries;
        if (round % 2 == 0) std::reverse(order.begin(), order.end());
        for (const std::string& binary : order) {
            if (!measure(binary, options, figures[binary])) std::printf("  %s ENDED\n", binary.c_str());
        }
    }
    for (const std::string& binary : binaries) {
        std::printf("%s, median (min-max) of %d rounds:\n", binary.c_str(), rounds);
        for (const auto& [name, values] : figures[binary].values) {
            std::printf("  %-36s %.3f (%.3f-%.3f)\n", name.c_str(), median(values),
                        *std::min_element(values.begin(), values.end()),
                        *std::max_element(values.begin(), values.end()));
        }
    }
    return 0;
}
