// The real application's drawing cost under the display it is given (run under
// xvfb-run with software OpenGL): the share of one core it uses over a span at
// rest (the floor), with one permission request held (its card in the panel and
// the island, the countdowns running) and with one session working (the
// activity line moving). Without a tray the panel opens at launch.
// Run by hand: bench_AppRenderBench [seconds per scene] [rounds] [application]
#include "AppProcess.h"
#include "BenchStats.h"

#include <algorithm>
#include <map>

using namespace quillmet::bench;


int main(int argc, char** argv) {
    const double span = argc > 1 ? std::stod(argv[1]) : 30;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 2;
    // Another build's application may be measured in the same run: its path third.
    const std::string binary = argc > 3 ? argv[3] : QUILLMET_APP_BINARY;
    std::map<std::string, std::vector<double>> shares;
    for (int round = 1; round <= rounds; ++round) {
        // The usual 60 s countdown: its ring moves as fast as it usually does,
        // and the request is still held when the span ends.
        AppProcess app(binary, R"({"notifyPermission": false})");
        if (!app.waitReady(30)) {
            std::printf("the application did not start\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(5));
        shares["at rest (floor)"].push_back(app.coreShare(span));

        const int held = app.send("PermissionRequest", "held",
                                  R"(,"tool_name":"Bash","tool_input":{"command":"rm -rf build"})");
        std::this_thread::sleep_for(std::chrono::seconds(3));
        shares["one held request"].push_back(app.coreShare(span));
        ::close(held);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        app.roundTrip("SessionEnd", "held");

        app.roundTrip("UserPromptSubmit", "busy");
        std::this_thread::sleep_for(std::chrono::seconds(3));
        shares["one working session"].push_back(app.coreShare(span));
        if (!app.running()) {
            std::printf("the application ended during the run\n");
            return 1;
        }
        std::printf("round %d:", round);
        for (const auto& [scene, values] : shares)
            std::printf("  %s %.3f", scene.c_str(), values.back());
        std::printf("\n");
    }
    std::printf("share of one core over %.0f s, median (min-max) of %d rounds:\n", span, rounds);
    for (const auto& [scene, values] : shares) {
        std::printf("  %-22s %.3f (%.3f-%.3f)\n", scene.c_str(), median(values),
                    *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()));
    }
    return 0;
}
