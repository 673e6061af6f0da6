// Start-up cost of the journal: loading the in-memory tail (1,000 entries) of a
// journal of 1,000,000 lines must take at most twice as long as loading a
// journal of 1,000 lines. Both files are written first, then loaded in turns
// (warm page cache) and the medians compared.
//
// A damaged journal whose end is 64 GiB without a line end (a sparse file)
// must load in at most three times what reading the tail bound (16 MiB) of a
// regular file takes, and grow the process's peak memory by no more than that
// bound and 16 MiB. Exits 1 when a bound is missed.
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
#include <sys/resource.h>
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

double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

long peakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Damaged {
    double medianMs, minMs, maxMs, floorMs, floorMinMs, floorMaxMs;
    long grownKiB;
    bool empty;
};

// The damaged journal first: the peak memory it reaches is not hidden by the
// larger reads that follow.
Damaged measureDamaged(const std::filesystem::path& folder) {
    const auto damaged = folder / "damaged.jsonl", floor = folder / "floor.jsonl";
    writeJournal(damaged, inMemory);
    std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) + (uintmax_t(64) << 30));
    {
        std::ofstream out(floor, std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (size_t written = 0; written < JournalFile::maxTailBytes; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    const long before = peakKiB();
    std::vector<double> times, floorTimes;
    bool empty = true;
    for (int round = 0; round < rounds; ++round)
        times.push_back(
            millisecondsOf([&] { empty = empty && JournalFile(damaged, inMemory).entries().empty(); }));
    const long grown = peakKiB() - before;
    for (int round = 0; round < rounds; ++round)
        floorTimes.push_back(millisecondsOf([&] { (void)AtomicFile::read(floor); }));
    std::filesystem::remove(damaged);
    std::filesystem::remove(floor);
    return {median(times),       minimum(times),      maximum(times), median(floorTimes),
            minimum(floorTimes), maximum(floorTimes), grown,          empty};
}

} // namespace

int main(int argc, char** argv) {
    const size_t largeLines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmet-journal-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::filesystem::path folder = pattern;
    const auto small = folder / "small.jsonl", large = folder / "large.jsonl";

    std::printf("loading a journal whose end is 64 GiB without a line end (sparse), %d rounds:\n", rounds);
    const Damaged damaged = measureDamaged(folder);
    const double damagedRatio = damaged.medianMs / damaged.floorMs;
    const long memoryBound = long(JournalFile::maxTailBytes >> 10) + 16 * 1024;
    std::printf("  load: median %.2f ms (%.2f-%.2f)\n", damaged.medianMs, damaged.minMs, damaged.maxMs);
    std::printf("  floor, reading %zu MiB of a regular file: median %.2f ms (%.2f-%.2f)\n",
                JournalFile::maxTailBytes >> 20, damaged.floorMs, damaged.floorMinMs, damaged.floorMaxMs);
    std::printf("  ratio: %.2f (bound 3.00)\n", damagedRatio);
    std::printf("  peak memory grown by %.1f MiB (bound %.1f MiB)\n", damaged.grownKiB / 1024.0,
                memoryBound / 1024.0);
    if (!damaged.empty) std::printf("  WRONG: entries loaded from beyond the bound\n");

    std::printf("writing journals of %zu and %zu lines...\n", inMemory, largeLines);
    size_t smallBytes = writeJournal(small, inMemory);
    size_t largeBytes = writeJournal(large, largeLines);
    std::printf("  %zu lines: %.1f KiB\n  %zu lines: %.1f MiB\n", inMemory, smallBytes / 1024.0, largeLines,
                largeBytes / (1024.0 * 1024.0));

    std::vector<double> smallTimes, largeTimes, wholeTimes;
    size_t smallLoaded = 0, largeLoaded = 0;
    std::string lastSummary;
    for (int round = 0; round < rounds; ++round) {
        smallTimes.push_back(
            millisecondsOf([&] { smallLoaded = JournalFile(small, inMemory).entries().size(); }));
        largeTimes.push_back(millisecondsOf([&] {
            JournalFile journal(large, inMemory);
            largeLoaded = journal.entries().size();
            lastSummary = journal.entries().empty() ? "" : journal.entries().back().summary;
        }));
        // For reference: what reading the whole large file would cost.
        wholeTimes.push_back(millisecondsOf([&] {
            int error = 0;
            (void)AtomicFile::read(large, error, largeBytes);
        }));
    }

    const double smallMedian = median(smallTimes), largeMedian = median(largeTimes);
    const double ratio = largeMedian / smallMedian;
    const bool rightTail = smallLoaded == inMemory && largeLoaded == std::min(inMemory, largeLines) &&
                           lastSummary == sampleEntry(largeLines - 1).summary;
    std::printf("load of the in-memory tail (%zu entries), median of %d rounds:\n", inMemory, rounds);
    std::printf("  from %zu lines: %.2f ms\n", inMemory, smallMedian);
    std::printf("  from %zu lines: %.2f ms\n", largeLines, largeMedian);
    std::printf("  ratio: %.2f (bound 2.00)\n", ratio);
    std::printf("  for reference, reading the whole large file: %.1f ms\n", median(wholeTimes));
    if (!rightTail) std::printf("  WRONG: the loaded entries are not the file's tail\n");

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    const bool pass =
        rightTail && ratio <= 2.0 && damaged.empty && damagedRatio <= 3.0 && damaged.grownKiB <= memoryBound;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
