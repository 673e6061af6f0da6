// Many permission requests held at once by the real application (its whole
// model and views, under the display it is given, with a limit of 1024
// descriptors): how long they take to come in, how long a PreToolUse sent
// meanwhile waits for its answer (beside its time with nothing held, the
// floor), how late each countdown answers after its deadline, and the resident
// memory before, while held and after every request has ended.
// Run by hand: bench_AppHeldRequestsBench [count] [wait seconds] [rounds] [application]
#include "AppProcess.h"
#include "BenchStats.h"

#include <algorithm>
#include <map>

using namespace quillmet::bench;

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::stoul(argv[1]) : 1000;
    const double wait = argc > 2 ? std::stod(argv[2]) : 20;
    const int rounds = argc > 3 ? std::stoi(argv[3]) : 2;
    // Another build's application may be measured in the same run: its path fourth.
    const std::string binary = argc > 4 ? argv[4] : QUILLMET_APP_BINARY;
    // The bench's own connections, beside the application's.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * count + 256);
    ::setrlimit(RLIMIT_NOFILE, &limit);

    std::map<std::string, std::vector<double>> figures;
    for (int round = 1; round <= rounds; ++round) {
        AppProcess app(binary,
                       "{\"waitSeconds\": " + std::to_string(wait) + ", \"notifyPermission\": false}");
        if (!app.waitReady(30)) {
            std::printf("the application did not start\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double baseline = app.residentMB();
        std::vector<double> floor;
        for (int i = 0; i < 5; ++i)
            floor.push_back(app.roundTrip("PreToolUse", "probe"));
        const double floorLatency = median(floor);

        const std::string input =
            R"(,"tool_name":"Bash","tool_input":{"command":")" + std::string(200, 'x') + "\"}";
        std::vector<int> fds(count, -1);
        std::vector<Clock::time_point> sent(count);
        std::vector<double> lateness;
        double probe = -1;
        std::thread prober;
        const auto start = Clock::now();
        for (size_t i = 0; i < count; ++i) {
            sent[i] = Clock::now();
            fds[i] = app.send("PermissionRequest", "s" + std::to_string(i), input);
            if (i == count / 2)
                prober = std::thread([&] { probe = app.roundTrip("PreToolUse", "probe", 600); });
        }
        // The last one in: a call of the last request's session, sent after
        // every request, is answered once all are taken in (a session's calls
        // keep their order; another session's would go ahead of the requests).
        const double intake = app.roundTrip("PreToolUse", "s" + std::to_string(count - 1), 600);
        const double intakeSeconds = intake < 0 ? -1 : secondsSince(start);
        prober.join();

        double held = -1;
        size_t open = 0;
        for (int fd : fds)
            open += fd >= 0;
        size_t answered = 0;
        std::vector<bool> done(count, false);
        const auto giveUp = start + std::chrono::duration<double>(wait + 300);
        while (answered + (count - open) < count && Clock::now() < giveUp) {
            if (held < 0 && secondsSince(start) > wait - 1) held = app.residentMB();
            std::vector<pollfd> watch;
            std::vector<size_t> which;
            for (size_t i = 0; i < count; ++i) {
                if (fds[i] < 0 || done[i]) continue;
                watch.push_back({fds[i], POLLIN, 0});
                which.push_back(i);
            }
            if (::poll(watch.data(), watch.size(), 200) <= 0) continue;
            for (size_t k = 0; k < watch.size(); ++k) {
                if (!(watch[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const size_t i = which[k];
                const std::string answer = readAll(fds[i], 5);
                done[i] = true;
                ++answered;
                if (answer.rfind("HTTP/1.1 200", 0) == 0)
                    lateness.push_back(std::chrono::duration<double>(Clock::now() - sent[i]).count() - wait);
                ::close(fds[i]);
            }
        }
        if (held < 0) held = app.residentMB();
        // Two of the application's five-second sweeps.
        std::this_thread::sleep_for(std::chrono::seconds(11));
        const double after = app.residentMB();
        // And once the island has been off screen for its quiet spell and has
        // given its drawing resources back.
        std::this_thread::sleep_for(std::chrono::seconds(35));
        const double quiet = app.residentMB();
        const bool alive = app.running();
        for (size_t i = 0; i < count; ++i)
            if (fds[i] >= 0 && !done[i]) ::close(fds[i]);

        const double latest = lateness.empty() ? -1 : *std::max_element(lateness.begin(), lateness.end());
        std::printf("round %d: %zu sent, %zu connected, %zu answered by their countdown; application %s\n",
                    round, count, open, lateness.size(), alive ? "running" : "ENDED");
        std::printf("  intake %.2f s; PreToolUse %.3f s meanwhile, %.3f s with nothing held (floor)\n",
                    intakeSeconds, probe, floorLatency);
        std::printf("  countdown lateness: median %.2f s, latest %.2f s\n", median(lateness), latest);
        std::printf(
            "  resident: %.1f MB before, %.1f MB held (+%.1f), %.1f MB after (+%.1f), %.1f MB 46 s after "
            "(+%.1f)\n",
            baseline, held, held - baseline, after, after - baseline, quiet, quiet - baseline);
        figures["intake s"].push_back(intakeSeconds);
        figures["PreToolUse meanwhile s"].push_back(probe);
        figures["PreToolUse floor s"].push_back(floorLatency);
        figures["latest countdown lateness s"].push_back(latest);
        figures["memory held over baseline MB"].push_back(held - baseline);
        figures["memory after over baseline MB"].push_back(after - baseline);
        figures["memory 46 s after over base MB"].push_back(quiet - baseline);
        figures["baseline MB"].push_back(baseline);
    }
    std::printf("%zu held, median (min-max) of %d rounds:\n", count, rounds);
    for (const auto& [name, values] : figures) {
        std::printf("  %-30s %.3f (%.3f-%.3f)\n", name.c_str(), median(values),
                    *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()));
    }
    return 0;
}
