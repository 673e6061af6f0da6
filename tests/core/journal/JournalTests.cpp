#include "Journal.h"

#include "TempDir.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace quillmet;
using quillmet::test::TempDir;
using Kind = JournalEntry::Kind;
using Decision = JournalEntry::Decision;
using Source = JournalEntry::Source;

namespace {

const UUID someID = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// Only for text that parseDate accepts: the result is dereferenced unchecked.
JournalEntry::Date at(const char* text) {
    return *JournalEntry::parseDate(text);
}

// The summary goes through the constructor, which clips it; a test that needs a longer one sets
// the field afterwards. No agent, decision or source is passed, so the optional keys are absent.
JournalEntry sample(std::string summary = "git status", Kind kind = Kind::command) {
    return JournalEntry(someID, at("2026-03-05T14:07:09Z"), "s-1", "shop", kind, "Bash", std::move(summary),
                        false);
}

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A valid line with a distinct summary, for files built by hand.
std::string lineNumbered(size_t n) {
    auto entry = sample("entry " + std::to_string(n));
    entry.id = UUID::random();
    return *entry.line();
}

// A valid line of exactly `length` bytes, its line feed included.
std::string lineOfLength(size_t length, size_t n) {
    auto entry = sample("entry " + std::to_string(n));
    entry.id = UUID::random();
    entry.project.clear();
    const size_t base = entry.line()->size();
    entry.project = std::string(length > base ? length - base : 0, 'p');
    return *entry.line();
}

std::vector<std::string> summariesOf(const JournalFile& journal) {
    std::vector<std::string> summaries;
    for (const auto& entry : journal.entries())
        summaries.push_back(entry.summary);
    return summaries;
}

long peakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(UUID, TextFormRoundTripsInUpperCase) {
    auto id = UUID::random();
    auto text = id.uuidString();
    ASSERT_EQ(text.size(), 36u);
    // The groups have 8, 4, 4, 4 and 12 digits, so with the dashes the third group starts at index
    // 14 (8+1+4+1) and the fourth at 19. The first digit of the fourth holds the variant bits 10,
    // which leaves 8, 9, A or B.
    EXPECT_EQ(text[14], '4'); // version 4
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(UUID::parse(text), id);
    EXPECT_EQ(UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), someID);
    EXPECT_NE(UUID::random(), id);
    // In turn: empty, no dashes, braces, a G that is not hexadecimal, and a dash moved by one
    // place with the length still 36.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "E621E1F8-C36C-495A-93FC0-C247A3E6E5F"})
        EXPECT_FALSE(UUID::parse(bad)) << bad;
}

TEST(JournalEntry, SummaryIsClippedAt400Characters) {
    struct Case {
        const char* name;
        std::string summary;
        std::string stored;
    };
    // Three emoji held together by two zero-width joiners: 18 bytes and five code points that
    // readers see as one. Counting bytes or code points would clip 400 of them much too early.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // one character
    // The ellipsis comes on top of the limit, so a clipped summary has 401 characters. The cut
    // falls between whole characters: an emoji or an accented letter is kept with all its bytes or
    // dropped.
    const Case cases[] = {
        {"400 kept whole", repeated("a", 400), repeated("a", 400)},
        {"401 clipped", repeated("a", 401), repeated("a", 400) + "…"},
        {"emoji counts once", repeated(family, 400), repeated(family, 400)},
        {"emoji clipped whole", repeated(family, 401), repeated(family, 400) + "…"},
        {"emoji as the 400th character", repeated("a", 399) + family, repeated("a", 399) + family},
        {"emoji as the 401st character", repeated("a", 400) + family, repeated("a", 400) + "…"},
        {"emoji kept whole before the cut", repeated("a", 399) + family + "b",
         repeated("a", 399) + family + "…"},
        {"accents stay with letters", repeated("e\xCC\x81", 401), repeated("e\xCC\x81", 400) + "…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sample(c.summary).summary, c.stored) << c.name;
}

TEST(JournalEntry, KindForTool) {
    // Names are matched with their case, so bash and MCP__x are plain tools. The mcp__ entries go
    // by prefix, which is enough even alone.
    const std::pair<const char*, Kind> cases[] = {
        {"Bash", Kind::command},
        {"Edit", Kind::edit},
        {"MultiEdit", Kind::edit},
        {"NotebookEdit", Kind::edit},
        {"apply_patch", Kind::edit},
        {"Write", Kind::write},
        {"Read", Kind::read},
        {"Glob", Kind::read},
        {"Grep", Kind::read},
        {"LS", Kind::read},
        {"WebFetch", Kind::web},
        {"WebSearch", Kind::web},
        {"mcp__files__list", Kind::mcp},
        {"mcp__", Kind::mcp},
        {"bash", Kind::tool},
        {"edit", Kind::tool},
        {"Prompt", Kind::tool},
        {"Stop", Kind::tool},
        {"SessionEnd", Kind::tool},
        {"Quillmet", Kind::tool},
        {"", Kind::tool},
        {"MCP__x", Kind::tool},
    };
    for (const auto& [tool, kind] : cases)
        EXPECT_EQ(JournalEntry::kindForTool(tool), kind) << tool;
}

TEST(JournalEntry, ChangesAndAgentName) {
    for (Kind kind : JournalEntry::allKinds) {
        // The kinds that count as changes are spelled out here, so a kind added to allKinds has to
        // come out as no change unless it is named here too.
        bool change = kind == Kind::command || kind == Kind::edit || kind == Kind::write ||
                      kind == Kind::mcp || kind == Kind::decision;
        EXPECT_EQ(sample("x", kind).isChange(), change) << JournalEntry::name(kind);
    }
    auto entry = sample();
    EXPECT_EQ(entry.agentName(), "Claude Code");
    entry.agent = "codex";
    EXPECT_EQ(entry.agentName(), "Codex");
    // The spelling has to match exactly; with a capital C the entry gets the same name as one
    // without an agent.
    entry.agent = "Codex";
    EXPECT_EQ(entry.agentName(), "Claude Code");
}

TEST(JournalEntry, CaseNamesRoundTrip) {
    for (Kind kind : JournalEntry::allKinds)
        EXPECT_EQ(JournalEntry::kindNamed(JournalEntry::name(kind)), kind);
    for (Decision d : JournalEntry::allDecisions)
        EXPECT_EQ(JournalEntry::decisionNamed(JournalEntry::name(d)), d);
    for (Source s : JournalEntry::allSources)
        EXPECT_EQ(JournalEntry::sourceNamed(JournalEntry::name(s)), s);
    // These names are written into journal files, and a line with an unknown kind is not read, so
    // renaming one would hide entries already stored.
    EXPECT_EQ(JournalEntry::name(Kind::turnEnd), "turnEnd");
    EXPECT_EQ(JournalEntry::name(Kind::sessionEnd), "sessionEnd");
    EXPECT_FALSE(JournalEntry::kindNamed("TurnEnd"));
}

TEST(JournalEntry, DateForms) {
    using namespace std::chrono;
    auto date = at("2026-03-05T14:07:09Z");
    // Fractions are dropped downwards, not rounded: 999 ms after the second still gives that
    // second. Before 1970 the same rule moves away from zero, so one millisecond before the epoch
    // is 23:59:59 of the day before.
    EXPECT_EQ(JournalEntry::formatDate(date + milliseconds(999)), "2026-03-05T14:07:09Z");
    EXPECT_EQ(JournalEntry::formatDate(JournalEntry::Date{}), "1970-01-01T00:00:00Z");
    EXPECT_EQ(JournalEntry::formatDate(JournalEntry::Date{} - milliseconds(1)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(JournalEntry::formatDate(at("2024-02-29T23:59:59Z")), "2024-02-29T23:59:59Z");
    EXPECT_EQ(date.time_since_epoch(), seconds(1772719629));

    // The whole written range reads back exactly; nothing outside it overflows.
    for (const char* edge :
         {"0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "2262-04-12T00:00:00Z", "1677-09-21T00:00:00Z"})
        EXPECT_EQ(JournalEntry::formatDate(at(edge)), edge);
    // The two inner dates lie just past the range of 64-bit nanoseconds counted from 1970, which
    // runs from 1677 to 2262. A conversion through such a count would wrap round and upset this
    // order.
    EXPECT_LT(at("0000-01-01T00:00:00Z"), at("1677-09-21T00:00:00Z"));
    EXPECT_GT(at("9999-12-31T23:59:59Z"), at("2262-04-12T00:00:00Z"));
    using Seconds = JournalEntry::Seconds;
    // 253402300800 is the first second of year 10000 and -62167219201 the last one before year
    // 0000: each is one step outside the four-digit years. formatDate gives no text for these, for
    // infinity or for NaN.
    for (double absurd : {1e300, -1e300, 253402300800.0, -62167219201.0,
                          std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(JournalEntry::formatDate(JournalEntry::Date(Seconds(absurd)))) << absurd;
    // One spelling is accepted: whole seconds, a capital T and Z, two-digit fields. Days and times
    // that do not exist, such as 30 February, hour 24 or second 60, are refused instead of being
    // carried over.
    for (const char* bad : {"2026-03-05T14:07:09.123Z", "2026-03-05T14:07:09+00:00", "2026-03-05 14:07:09Z",
                            "2026-03-05T14:07:09z", "2026-02-30T10:00:00Z", "2026-03-05T24:00:00Z",
                            "2026-3-05T14:07:09Z", "", "2026-03-05T14:07:60Z"})
        EXPECT_FALSE(JournalEntry::parseDate(bad)) << bad;
}

TEST(JournalEntry, FixtureLineHasExactBytes) {
    // No optional keys; a summary with "/", a quotation mark, a line break and "é".
    const std::string fixture =
        R"({"date":"2026-03-05T14:07:09Z","failed":false,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
        R"("kind":"command","project":"shop","sessionID":"s-1","summary":"cat src/\"café\"\nls","tool":"Bash"})"
        "\n";
    ASSERT_NE(fixture.find("caf\xC3\xA9"), std::string::npos); // "é" as its two UTF-8 bytes, not an escape
    const auto entry = sample("cat src/\"caf\xC3\xA9\"\nls");
    EXPECT_EQ(entry.line(), fixture);
    EXPECT_EQ(JournalEntry::fromLine(std::string_view(fixture).substr(0, fixture.size() - 1)), entry);

    TempDir dir;
    JournalFile journal(dir / "journal.jsonl", 10);
    journal.append(entry);
    EXPECT_EQ(test::readFile(dir / "journal.jsonl"), fixture);
    EXPECT_EQ(JournalFile(dir / "journal.jsonl", 10).entries(), std::vector{entry});
}

TEST(JournalEntry, LinesAreCompactSortedAndComplete) {
    struct Case {
        const char* name;
        JournalEntry entry;
        std::string line;
    };
    // The 640 ms are gone from the expected line, and every optional key is present, sorted in
    // with the others. Without a value a key is left out, not written as null.
    auto full = JournalEntry(someID, at("2026-03-05T14:07:09Z") + std::chrono::milliseconds(640), "s-1",
                             "shop", Kind::decision, "Bash", "rm -rf build/out", true, Decision::blocked,
                             Source::island, "codex");
    // Line feed, tab, quotation mark and backslash get short escapes and byte 1 a numeric one,
    // while accents and the emoji are written as they are.
    auto unicode = sample("Café \"crème\"\n\tcut\\ \x01 ✅");
    const Case cases[] = {
        {"without optional keys", sample("ls /tmp"),
         R"({"date":"2026-03-05T14:07:09Z","failed":false,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
         R"("kind":"command","project":"shop","sessionID":"s-1","summary":"ls /tmp","tool":"Bash"})"
         "\n"},
        {"with every key", full,
         R"({"agent":"codex","date":"2026-03-05T14:07:09Z","decision":"blocked","failed":true,)"
         R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"decision","project":"shop","sessionID":"s-1",)"
         R"("source":"island","summary":"rm -rf build/out","tool":"Bash"})"
         "\n"},
        {"escapes and UTF-8", unicode,
         R"({"date":"2026-03-05T14:07:09Z","failed":false,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
         R"("kind":"command","project":"shop","sessionID":"s-1","summary":"Café \"crème\"\n\tcut\\ \u0001 ✅",)"
         R"("tool":"Bash"})"
         "\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.entry.line(), c.line) << c.name;
}

TEST(JournalEntry, InvalidUTF8IsReplacedNotLost) {
    auto line = sample("bad \xC3 byte").line();
    ASSERT_TRUE(line);
    auto back = JournalEntry::fromLine(*line);
    ASSERT_TRUE(back);
    // 0xC3 starts a two-byte character but a space follows, so that byte alone becomes U+FFFD (EF
    // BF BD) and the space stays.
    EXPECT_EQ(back->summary, "bad \xEF\xBF\xBD byte");
}

TEST(JournalEntry, ReadingAcceptsOnlyWellFormedLines) {
    // Left without its closing brace so the cases can add keys at the end; on its own it serves as
    // the line cut short.
    const std::string good =
        R"({"date":"2026-03-05T14:07:09Z","failed":false,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
        R"("kind":"command","project":"shop","sessionID":"s-1","summary":"ls","tool":"Bash")";
    auto read = [](const std::string& line) { return JournalEntry::fromLine(line); };
    struct Case {
        const char* name;
        std::string line;
        bool readable;
    };
    const Case cases[] = {
        {"plain", good + "}", true},
        {"unknown key ignored", good + R"(,"extra":[1,2])" + "}", true},
        {"null optional keys", good + R"(,"agent":null,"decision":null,"source":null})", true},
        {"keys in any order", R"({"tool":"Bash",)" + good.substr(1) + "}", true},
        {"unknown kind",
         R"({"date":"2026-03-05T14:07:09Z","failed":false,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
         R"("kind":"shell","project":"shop","sessionID":"s-1","summary":"ls","tool":"Bash"})",
         false},
        {"unknown decision", good + R"(,"decision":"approved"})", false},
        {"unknown source", good + R"(,"source":"menu"})", false},
        {"agent not a string", good + R"(,"agent":1})", false},
        {"fractional date",
         R"({"date":"2026-03-05T14:07:09.5Z","failed":false,)"
         R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"command","project":"shop",)"
         R"("sessionID":"s-1","summary":"ls","tool":"Bash"})",
         false},
        {"missing summary",
         R"({"date":"2026-03-05T14:07:09Z","failed":false,)"
         R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"command","project":"shop",)"
         R"("sessionID":"s-1","tool":"Bash"})",
         false},
        {"failed as text",
         R"({"date":"2026-03-05T14:07:09Z","failed":"false",)"
         R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"command","project":"shop",)"
         R"("sessionID":"s-1","summary":"ls","tool":"Bash"})",
         false},
        {"bad id",
         R"({"date":"2026-03-05T14:07:09Z","failed":false,"id":"42","kind":"command",)"
         R"("project":"shop","sessionID":"s-1","summary":"ls","tool":"Bash"})",
         false},
        {"cut short", good, false},
        {"array", "[" + good + "}]", false},
        {"two objects", good + "}" + good + "}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.line).has_value(), c.readable) << c.name;

    // A long summary is taken as written.
    auto longEntry = sample(repeated("b", 400));
    // Set after construction, since the constructor would clip it to 400 characters and an
    // ellipsis. All 450 come back, so fromLine does not clip.
    longEntry.summary = repeated("b", 450);
    EXPECT_EQ(JournalEntry::fromLine(*longEntry.line())->summary.size(), 450u);
}

class JournalFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // The support folder does not exist at first: writing the file is what creates it. dir is
    // declared before this path because the path is built from it.
    std::filesystem::path url = dir / "support/journal.jsonl";
};

TEST_F(JournalFileTest, AppendWritesOneLineAndReloadsWithoutFraction) {
    // The 300 ms stay in memory but not in the file, so the entry read back differs from the one
    // appended; expected below has its date cut to the second.
    auto entry = JournalEntry(UUID::random(), at("2026-03-05T14:07:09Z") + std::chrono::milliseconds(300),
                              "s-1", "shop", Kind::prompt, "Prompt", "Fix the login", false);
    {
        JournalFile journal(url, 1000);
        EXPECT_TRUE(journal.entries().empty());
        journal.append(entry);
        journal.append(sample());
        EXPECT_EQ(journal.entries(), (std::vector{entry, sample()}));
    }
    EXPECT_EQ(test::readFile(url), *entry.line() + *sample().line());
    EXPECT_EQ(test::permissions(url), 0600u);

    JournalFile reloaded(url, 1000);
    ASSERT_EQ(reloaded.entries().size(), 2u);
    auto expected = entry;
    expected.date = at("2026-03-05T14:07:09Z");
    EXPECT_EQ(reloaded.entries()[0], expected);
    EXPECT_EQ(reloaded.entries()[1], sample());
}

TEST_F(JournalFileTest, LoadKeepsTheTailAndSkipsDamagedLines) {
    std::string content;
    for (size_t i = 0; i < 1500; ++i) {
        if (i == 600 || i == 900 || i == 1499)
            content += "{\"damaged\n";
        else
            content += lineNumbered(i);
        if (i % 100 == 0) content += "\n"; // blank lines take no place
    }
    test::writeFile(url, content);
    JournalFile journal(url, 1000);
    // The last 1000 lines with text are 500 to 1499. Three of them, 600, 900 and 1499, are damaged
    // and still take their places, which leaves 997; no older lines are fetched to make up for
    // them.
    ASSERT_EQ(journal.entries().size(), 997u);
    EXPECT_EQ(journal.entries().front().summary, "entry 500");
    EXPECT_EQ(journal.entries().back().summary, "entry 1498");
    EXPECT_EQ(test::readFile(url), content);
}

TEST_F(JournalFileTest, LoadSkipsDamagedBlankCutShortAndForeignLines) {
    auto good = [](const char* summary) {
        auto entry = sample(summary);
        entry.id = UUID::random();
        return *entry.line();
    };
    // A valid record up to its last key: each use below adds a kind and spoils the line in another
    // way.
    const std::string withDate = R"({"date":"2026-03-05T14:07:09Z","failed":false,)"
                                 R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","project":"shop",)"
                                 R"("sessionID":"s-1","summary":"foreign","tool":"Bash",)";
    const std::string content = good("one") + "\n\n" +                          // blank lines
                                "{\"date\":\"2026-03-05T14:07:09Z\",\"fai\n" +  // damaged
                                good("two") + "{\"summary\":\"\xFF\"}\n" +      // invalid UTF-8 bytes
                                withDate + R"("kind":"shellCommand"})" + "\n" + // another version's case name
                                good("three") + withDate +
                                "\"kind\":\"command\",\"note\":\"caf\xC3\n" + // cut inside a character
                                "[1,2,3]\n" +                                 // not an object
                                "{\"hello\":\"world\"}\n" +                   // another program's record
                                good("fo\xC3\xBCr").substr(0, 10) + "\xED\xA0\x80\n" + // an encoded surrogate
                                good("five") + good("six").substr(0, 40); // cut short: no final line feed
    test::writeFile(url, content);
    JournalFile journal(url, 1000);
    std::vector<std::string> summaries;
    for (const auto& entry : journal.entries())
        summaries.push_back(entry.summary);
    EXPECT_EQ(summaries, (std::vector<std::string>{"one", "two", "three", "five"}));
    EXPECT_EQ(test::readFile(url), content);

    // Undecodable lines use up places; blank ones do not.
    std::vector<std::string> lastFour;
    // The last four lines with text are the hello record, the one with the surrogate, five and the
    // cut-short six. Only five can be read.
    JournalFile four(url, 4);
    for (const auto& entry : four.entries())
        lastFour.push_back(entry.summary);
    EXPECT_EQ(lastFour, std::vector<std::string>{"five"});

    // Appends go after the damaged content, on a line of their own.
    journal.append(sample("seven"));
    // six had no line feed, so append puts one first; otherwise seven would join the broken line
    // and be lost with it.
    EXPECT_EQ(test::readFile(url), content + "\n" + *sample("seven").line());
    EXPECT_EQ(JournalFile(url, 1000).entries().back(), sample("seven"));
}

TEST_F(JournalFileTest, EmptyOrMissingFilesLoadEmpty) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"only line feeds", "\n\n\n"},
        {"only an invalid byte", "\xFF"},
    };
    for (const auto& [name, content] : cases) {
        test::writeFile(url, content);
        EXPECT_TRUE(JournalFile(url, 1000).entries().empty()) << name;
    }
    std::filesystem::remove(url);
    EXPECT_TRUE(JournalFile(url, 1000).entries().empty());
    // Loading a missing journal does not create it; the first append does.
    EXPECT_FALSE(std::filesystem::exists(url));
    std::filesystem::create_directories(url); // a folder in the file's place
    EXPECT_TRUE(JournalFile(url, 1000).entries().empty());
}

// The tail is read backwards in blocks: lines of every length, and line feeds
// on either side of a block's edge, give what splitting the whole file gives.
TEST_F(JournalFileTest, TailReadingMatchesTheWholeFile) {
    const size_t block = 64 * 1024;
    for (long edge = -3; edge <= 3; ++edge) {
        // The last line (with its line feed) ends at, just before or just after a block's edge.
        std::string content =
            lineOfLength(300, 0) + lineOfLength(block + static_cast<size_t>(edge), 1) + lineOfLength(200, 2);
        test::writeFile(url, content);
        JournalFile journal(url, 2);
        ASSERT_EQ(journal.entries().size(), 2u) << edge;
        EXPECT_EQ(journal.entries()[0].summary, "entry 1") << edge;
        EXPECT_EQ(journal.entries()[1].summary, "entry 2") << edge;
        EXPECT_EQ(JournalFile(url, 3).entries().front().summary, "entry 0") << edge;
    }

    std::string content;
    std::vector<std::string> all;
    for (size_t n = 0; n < 400; ++n) {
        size_t length = n % 97 == 0 ? 150000 : 180 + (n * 7919) % 3000;
        content += lineOfLength(length, n);
        if (n % 13 == 0) content += "\n";
        all.push_back("entry " + std::to_string(n));
    }
    test::writeFile(url, content);
    for (size_t keep : {1, 2, 50, 97, 399, 400, 401, 5000}) {
        std::vector<std::string> loaded;
        JournalFile journal(url, keep);
        for (const auto& entry : journal.entries())
            loaded.push_back(entry.summary);
        std::vector<std::string> expected(all.end() - static_cast<ptrdiff_t>(std::min(keep, all.size())),
                                          all.end());
        EXPECT_EQ(loaded, expected) << keep;
    }
}

// A line too long to keep is skipped without being read whole, and takes its
// place in the count like any line that cannot be decoded.
TEST_F(JournalFileTest, LinesTooLongToKeepAreSkipped) {
    const size_t limit = JournalFile::maxLineBytes;
    const std::string junk(limit + 1, 'x');
    struct Case {
        const char* name;
        std::string content;
        size_t keep;
        std::vector<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"in the middle",
              lineNumbered(0) + lineNumbered(1) + junk + "\n" + lineNumbered(2),
              1000,
              {"entry 0", "entry 1", "entry 2"}},
             {"taking its place", lineNumbered(0) + junk + "\n" + lineNumbered(2), 2, {"entry 2"}},
             {"last, without a line end",
              lineNumbered(0) + lineNumbered(1) + junk,
              1000,
              {"entry 0", "entry 1"}},
             {"first", junk + "\n" + lineNumbered(1), 1000, {"entry 1"}},
             {"at the bound, kept",
              lineNumbered(0) + lineOfLength(limit + 1, 1),
              1000,
              {"entry 0", "entry 1"}},
             {"one byte over", lineNumbered(0) + lineOfLength(limit + 2, 1), 1000, {"entry 0"}},
         }) {
        test::writeFile(url, c.content);
        EXPECT_EQ(summariesOf(JournalFile(url, c.keep)), c.expected) << c.name;
    }
}

// A stretch without a line end as large as a disk allows (sparse here: 4 GiB
// that take no room) costs no more than the bound: reading stops there, and
// lines beyond it are not loaded.
TEST_F(JournalFileTest, AHugeStretchWithoutALineEndCostsBoundedMemory) {
    constexpr off_t huge = off_t(4) << 30;
    const long before = peakKiB();

    test::writeFile(url, lineNumbered(0) + lineNumbered(1));
    std::filesystem::resize_file(url, huge);
    EXPECT_TRUE(JournalFile(url, 1000).entries().empty());

    // Lines after it still load.
    {
        std::ofstream out(url, std::ios::binary | std::ios::app);
        out << "\n" << lineNumbered(2) << lineNumbered(3);
    }
    EXPECT_EQ(summariesOf(JournalFile(url, 1000)), (std::vector<std::string>{"entry 2", "entry 3"}));

    const long grownMiB = (peakKiB() - before) / 1024;
    EXPECT_LT(grownMiB, long(JournalFile::maxTailBytes >> 20) + 16);
    EXPECT_EQ(std::filesystem::file_size(url), uintmax_t(huge) + 1 + lineNumbered(2).size() * 2);
}

TEST_F(JournalFileTest, ALineCutShortDoesNotSwallowTheNextOne) {
    const std::string cut = lineNumbered(1) + R"({"date":"2026-03-05T14:0)";
    test::writeFile(url, cut);
    {
        JournalFile journal(url, 1000);
        EXPECT_EQ(journal.entries().size(), 1u);
        journal.append(sample());
    }
    EXPECT_EQ(test::readFile(url), cut + "\n" + *sample().line());
    JournalFile reloaded(url, 1000);
    ASSERT_EQ(reloaded.entries().size(), 2u);
    EXPECT_EQ(reloaded.entries().back(), sample());
}

TEST_F(JournalFileTest, MemoryIsCappedButTheFileKeepsEverything) {
    JournalFile journal(url, 3);
    for (size_t i = 0; i < 5; ++i)
        journal.append(sample("entry " + std::to_string(i)));
    ASSERT_EQ(journal.entries().size(), 3u);
    EXPECT_EQ(journal.entries().front().summary, "entry 2");
    EXPECT_EQ(journal.entries().back().summary, "entry 4");

    // A cap of 0 keeps nothing in memory, on append or on load, yet both lines reach the file.
    JournalFile none(dir / "other.jsonl", 0);
    none.append(sample());
    none.append(sample());
    EXPECT_TRUE(none.entries().empty());
    EXPECT_EQ(test::readFile(dir / "other.jsonl"), *sample().line() + *sample().line());
    EXPECT_TRUE(JournalFile(dir / "other.jsonl", 0).entries().empty());
    EXPECT_EQ(JournalFile(dir / "other.jsonl", 1).entries().size(), 1u);
}

// Sets the umask for one test, so default modes would show.
class Umask {
public:
    // The umask belongs to the whole process, so the destructor has to put it back before other
    // tests create files. With a mask of 0 nothing is taken off a requested mode, and 0600 or 0700
    // must come from the journal itself.
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST_F(JournalFileTest, AppendRecreatesADeletedFolderPrivately) {
    Umask permissive(0);
    JournalFile journal(url, 10);
    journal.append(sample());
    EXPECT_EQ(test::permissions(url.parent_path()), 0700u);
    EXPECT_EQ(test::permissions(url), 0600u);
    // Takes the folder away under a live journal. The next append has to make the file by its path
    // again; a descriptor kept open would write to the deleted file. Memory is untouched, so it
    // holds two entries against one in the file.
    std::filesystem::remove_all(url.parent_path());
    journal.append(sample("again"));
    EXPECT_EQ(test::readFile(url), *sample("again").line());
    EXPECT_EQ(test::permissions(url.parent_path()), 0700u);
    EXPECT_EQ(test::permissions(url), 0600u);
    EXPECT_EQ(journal.entries().size(), 2u);

    // Missing parents too.
    JournalFile deep(dir / "a/b/journal.jsonl", 10);
    deep.append(sample());
    EXPECT_EQ(test::permissions(dir / "a"), 0700u);
    EXPECT_EQ(test::permissions(dir / "a/b"), 0700u);
}

TEST_F(JournalFileTest, EncodingFailuresKeepTheEntryInMemoryOnly) {
    JournalFile journal(url, 10);
    journal.append(sample("first"));
    const std::string before = test::readFile(url);

    auto unwritable = sample("year 10000");
    // One second past the last four-digit year: formatDate has no text for it, so there is no line
    // to write. NaN fails the same way.
    unwritable.date = at("9999-12-31T23:59:59Z") + std::chrono::seconds(1);
    auto notANumber = sample("no date");
    notANumber.date = JournalEntry::Date(JournalEntry::Seconds(std::numeric_limits<double>::quiet_NaN()));
    journal.append(unwritable);
    journal.append(notANumber);
    EXPECT_EQ(test::readFile(url), before);
    ASSERT_EQ(journal.entries().size(), 3u);
    EXPECT_EQ(journal.entries()[1], unwritable);
    // Only the summary is compared, since NaN is not equal to itself and the dates would not
    // match.
    EXPECT_EQ(journal.entries()[2].summary, "no date");

    // Invalid UTF-8 is written as U+FFFD: the record reaches the file.
    auto invalid = sample("bad \xC3 byte \xFF");
    journal.append(invalid);
    // Memory keeps the bytes as given; the replacement happens only on the way to the file.
    EXPECT_EQ(journal.entries().back(), invalid);
    EXPECT_EQ(JournalFile(url, 10).entries().back().summary, "bad \xEF\xBF\xBD byte \xEF\xBF\xBD");
}

TEST_F(JournalFileTest, APartialWriteLeavesNoHalfLine) {
    JournalFile journal(url, 10);
    journal.append(sample("first"));
    const std::string before = test::readFile(url);

    // A file size limit stands in for a full disk: the write stops part way.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Leaves 20 bytes for a line of well over 100, so the write stops short. SIGXFSZ is ignored,
    // which makes a write past the limit fail with an error instead of ending the process. The
    // hard limit is left alone so the soft one can be raised again.
    small.rlim_cur = before.size() + 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    journal.append(sample("second"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    // The bytes that did get in are taken out again, so the next append starts on a new line and
    // needs no extra line feed.
    EXPECT_EQ(test::readFile(url), before);
    EXPECT_EQ(journal.entries().back(), sample("second"));
    journal.append(sample("third"));
    EXPECT_EQ(test::readFile(url), before + *sample("third").line());
}

TEST_F(JournalFileTest, AFailedWriteKeepsTheEntryInMemory) {
    // A file where the folder should be: nothing can be created.
    test::writeFile(dir / "blocked", "x");
    JournalFile journal(dir / "blocked/journal.jsonl", 10);
    journal.append(sample());
    EXPECT_EQ(journal.entries(), std::vector{sample()});
}

TEST_F(JournalFileTest, ClearEmptiesMemoryAndFile) {
    Umask permissive(0);
    {
        JournalFile journal(url, 10);
        journal.append(sample());
        ::chmod(url.c_str(), 0644);
        // The 0644 set above shows whether clear brings back 0600 too, and not only empties the
        // file.
        journal.clear();
        EXPECT_TRUE(journal.entries().empty());
        EXPECT_EQ(test::readFile(url), "");
        EXPECT_EQ(test::permissions(url), 0600u);
        journal.append(sample("after"));
    }
    JournalFile reloaded(url, 10);
    EXPECT_EQ(reloaded.entries(), std::vector{sample("after")});
    reloaded.clear();
    EXPECT_TRUE(JournalFile(url, 10).entries().empty());

    auto missing = dir / "missing.jsonl";
    JournalFile fresh(missing, 10);
    // Nothing has been appended yet, so clear has to create the empty file itself.
    fresh.clear();
    EXPECT_TRUE(std::filesystem::exists(missing));
    EXPECT_EQ(test::readFile(missing), "");
    EXPECT_EQ(test::permissions(missing), 0600u);

    // Only the journal files are left: the temporary file took the journal's place.
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir.path()))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"missing.jsonl", "support"}));

    JournalFile nowhere(dir / "no/such/folder.jsonl", 10);
    nowhere.clear(); // ignored
    EXPECT_TRUE(nowhere.entries().empty());
}

} // namespace
