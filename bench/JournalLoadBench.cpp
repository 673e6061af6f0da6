// Start-up cost of the journal: loading the in-memory tail (1,000 entries) of a
// journal of 1,000,000 lines must take at most twice as long as loading a
// journal of 1,000 lines. Both files are written first, then loaded in turns
// (warm page cache) and the medians compared. Exits 1 when the bound is missed.
// Run by hand: bench_JournalLoadBench [lines of the large journal]
#include "AtomicFile.h"
#include "Journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace quillmet;
using Kind = JournalEntry::Kind;

namespace {

// Serves both as the length of the small journal and as the limit given to JournalFile, so the
// small file is loaded whole and the large one only in its last part.
constexpr size_t inMemory = 1000;
// Odd, so that the median is one measured value: the fifth of nine after sorting.
constexpr int rounds = 9;

// Lines like the session store's: several sessions, every kind, summaries of
// varied length, some with an agent and a decision.
JournalEntry sampleEntry(size_t n) {
    static const char* const tools[] = {
        "Bash", "Edit", "Read", "Write", "Grep", "WebFetch", "mcp__github__search"};
    const auto start = *JournalEntry::parseDate("2025-01-01T00:00:00Z");
    std::string summary = "npm run test -- --filter journal/" + std::to_string(n) + " ";
    // Up to 179 filler characters. For n = 999,999 the remainder is 99, and as n divides by 7 they
    // are the letter e.
    summary.append(n % 180, n % 7 == 0 ? 'e' : 'x');
    const char* tool = tools[n % 7];
    // The first match wins: n = 143 divides by both 11 and 13 and becomes a prompt. Every 19th
    // entry is turned into a decision further down, whatever was chosen here.
    Kind kind = n % 11 == 0 ? Kind::prompt : n % 13 == 0 ? Kind::turnEnd : JournalEntry::kindForTool(tool);
    // Entries are 3 seconds apart, with 500 to a session: n = 999 falls in session-1 and
    // project-13.
    JournalEntry entry(UUID::random(), start + std::chrono::seconds(n * 3),
                       "session-" + std::to_string(n / 500), "project-" + std::to_string(n % 17), kind, tool,
                       summary, n % 29 == 0);
    if (n % 3 == 0) entry.agent = n % 2 ? "codex" : "claude";
    if (n % 19 == 0) {
        entry.kind = Kind::decision;
        entry.decision = JournalEntry::Decision::allowed;
        entry.source = JournalEntry::Source::island;
    }
    return entry;
}

size_t writeJournal(const std::filesystem::path& path, size_t lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string buffer;
    for (size_t n = 0; n < lines; ++n) {
        buffer += *sampleEntry(n).line();
        // Written out in pieces of about 1 MiB, so a million lines needn't be held in memory; the
        // remainder follows after the loop.
        if (buffer.size() > (1 << 20)) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // Closed before the size is asked for, since the stream may still hold bytes until then.
    out.close();
    return static_cast<size_t>(std::filesystem::file_size(path));
}

double millisecondsOf(const std::function<void()>& work) {
    auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; with an even count
// the upper of the two middle values is returned.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const size_t largeLines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmet-journal-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards. A
    // failure exits with 2, apart from the 1 of a missed bound.
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::filesystem::path folder = pattern;
    const auto small = folder / "small.jsonl", large = folder / "large.jsonl";

    std::printf("writing journals of %zu and %zu lines...\n", inMemory, largeLines);
    size_t smallBytes = writeJournal(small, inMemory);
    size_t largeBytes = writeJournal(large, largeLines);
    std::printf("  %zu lines: %.1f KiB\n  %zu lines: %.1f MiB\n", inMemory, smallBytes / 1024.0, largeLines,
                largeBytes / (1024.0 * 1024.0));

    std::vector<double> smallTimes, largeTimes, wholeTimes;
    size_t smallLoaded = 0, largeLoaded = 0;
    std::string lastSummary;
    for (int round = 0; round < rounds; ++round) {
        // The journal is a temporary inside the timed call, so its destruction is counted as well
        // as its loading.
        smallTimes.push_back(
            millisecondsOf([&] { smallLoaded = JournalFile(small, inMemory).entries().size(); }));
        largeTimes.push_back(millisecondsOf([&] {
            JournalFile journal(large, inMemory);
            largeLoaded = journal.entries().size();
            lastSummary = journal.entries().empty() ? "" : journal.entries().back().summary;
        }));
        // For reference: what reading the whole large file would cost.
        wholeTimes.push_back(millisecondsOf([&] { (void)AtomicFile::read(large); }));
    }

    const double smallMedian = median(smallTimes), largeMedian = median(largeTimes);
    const double ratio = largeMedian / smallMedian;
    // Guards against a load that is fast but wrong: both counts must fit, and the last summary
    // must be that of the last line written. With fewer than 1,000 large lines, all of them are
    // expected.
    const bool rightTail = smallLoaded == inMemory && largeLoaded == std::min(inMemory, largeLines) &&
                           lastSummary == sampleEntry(largeLines - 1).summary;
    std::printf("load of the in-memory tail (%zu entries), median of %d rounds:\n", inMemory, rounds);
    std::printf("  from %zu lines: %.2f ms\n", inMemory, smallMedian);
    std::printf("  from %zu lines: %.2f ms\n", largeLines, largeMedian);
    std::printf("  ratio: %.2f (bound 2.00)\n", ratio);
    std::printf("  for reference, reading the whole large file: %.1f ms\n", median(wholeTimes));
    if (!rightTail) std::printf("  WRONG: the loaded entries are not the file's tail\n");

    std::error_code ignored;
    // The error code form doesn't throw on a file system error, so a failed clean-up can't hide
    // the result.
    std::filesystem::remove_all(folder, ignored);
    // The reference time for the whole file plays no part in the verdict.
    const bool pass = rightTail && ratio <= 2.0;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
