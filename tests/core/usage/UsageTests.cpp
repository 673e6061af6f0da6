#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "L10n.h"
#include "TempDir.h"
#include "Usage.h"

using namespace quillmet;
using namespace std::chrono_literals;

namespace {

// Points HOME at a temporary folder, restored afterwards.
class TemporaryHome {
public:
    // The member folder already exists when this body runs, so HOME can point at it at once. The
    // old value has to be read before setenv replaces it.
    TemporaryHome() {
        // The text is copied into a string because the pointer from getenv may stop being valid
        // once setenv changes the variable.
        if (const char* home = std::getenv("HOME")) saved_ = home;
        ::setenv("HOME", dir_.path().c_str(), 1);
    }
    // This body runs before dir_ is destroyed, so HOME has stopped naming the folder by the time
    // its TempDir goes away. The environment belongs to the whole process, so threads that use
    // HOME must be joined before this object leaves scope.
    ~TemporaryHome() {
        if (saved_) {
            ::setenv("HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    test::TempDir dir_;
    // Empty means HOME was unset, which the destructor must tell apart from HOME being set to an
    // empty text.
    std::optional<std::string> saved_;
};

// The destructor sets English whatever the language was before, so scopes do not nest: leaving an
// inner one would already end French for the outer one.
class FrenchScope {
public:
    FrenchScope() { L10n::setEnglishForTesting(false); }
    ~FrenchScope() { L10n::setEnglishForTesting(true); }
};

} // namespace

TEST(UsageProvider, IdsNamesAndOrder) {
    std::vector<std::string> ids;
    // The identifiers are gathered in iteration order and compared as a list, so reordering the
    // providers fails the test as surely as renaming one.
    for (auto provider : allUsageProviders)
        ids.push_back(usageProviderID(provider));
    EXPECT_EQ(ids, (std::vector<std::string>{"claude", "codex", "cursor", "grok"}));
    EXPECT_EQ(usageProviderDisplayName(UsageProvider::grok), "Grok");
    EXPECT_EQ(usageProviderFromID("codex"), UsageProvider::codex);
    // Lookup is case-sensitive, and an unknown or empty identifier gives no provider instead of a
    // default.
    EXPECT_EQ(usageProviderFromID("Claude"), std::nullopt);
    EXPECT_EQ(usageProviderFromID(""), std::nullopt);
}

TEST(UsageWindow, ClampsTheUsedShare) {
    UsageWindow over("session", "S", 120, std::nullopt, std::nullopt);
    UsageWindow under("session", "S", -5, std::nullopt, std::nullopt);
    // NaN compares false with both bounds, so a clamp built on comparisons alone may let it
    // through. It has to end up as 0.
    UsageWindow notANumber("session", "S", std::nan(""), std::nullopt, std::nullopt);
    // The stored share is already clamped and the remainder follows from it: 120 becomes 100 and
    // leaves 0, while -5 becomes 0 and leaves 100.
    EXPECT_EQ(over.usedPercent, 100);
    EXPECT_EQ(over.remainingPercent(), 0);
    EXPECT_EQ(under.usedPercent, 0);
    EXPECT_EQ(under.remainingPercent(), 100);
    EXPECT_EQ(notANumber.usedPercent, 0);
}

TEST(UsageWindow, TimeRemainingFraction) {
    // A single instant serves both the reset dates and the query, so no time passes between them
    // and the fractions come out exact.
    auto now = std::chrono::system_clock::now();
    struct Case {
        const char* name;
        std::optional<UsageWindow::Date> resetsAt;
        std::optional<double> duration;
        std::optional<double> expected;
    };
    // A fraction needs both a reset date and a positive duration. One hour of five is 3600 / 18000
    // = 0.2; a reset one hour ago would give -0.2 and is held at 0; ten hours ahead would give 2
    // and is held at 1.
    const Case cases[] = {
        {"no reset", std::nullopt, 18000, std::nullopt},
        {"no duration", now + 1h, std::nullopt, std::nullopt},
        {"zero duration", now + 1h, 0, std::nullopt},
        {"negative duration", now + 1h, -10, std::nullopt},
        {"one hour of five", now + 1h, 18000, 0.2},
        {"past reset", now - 1h, 18000, 0.0},
        {"beyond one length", now + 10h, 18000, 1.0},
    };
    for (const auto& c : cases) {
        UsageWindow window("w", "W", 10, c.resetsAt, c.duration);
        auto fraction = window.timeRemainingFraction(now);
        // Stopping here on a mismatch guarantees that the expected value exists when it is
        // dereferenced below.
        ASSERT_EQ(fraction.has_value(), c.expected.has_value()) << c.name;
        if (fraction) {
            EXPECT_NEAR(*fraction, *c.expected, 1e-9) << c.name;
        }
    }
}

TEST(UsageError, EnglishTexts) {
    EXPECT_EQ(UsageError::http(429).errorDescription(), "Too many requests, will retry later.");
    EXPECT_EQ(UsageError::http(503).errorDescription(), "Unexpected server response (HTTP 503).");
    EXPECT_EQ(UsageError::unreadable().errorDescription(), "Unknown response format.");
    EXPECT_EQ(UsageError::notSignedIn("Sign in first.").errorDescription(), "Sign in first.");
    EXPECT_EQ(UsageError::expired("Token gone.").errorDescription(), "Token gone.");
    EXPECT_STREQ(UsageError::http(500).what(), "Unexpected server response (HTTP 500).");
}

TEST(UsageError, FrenchTexts) {
    FrenchScope french;
    EXPECT_EQ(UsageError::http(429).errorDescription(), "Trop de requêtes, nouvel essai plus tard.");
    EXPECT_EQ(UsageError::http(204).errorDescription(), "Réponse inattendue du serveur (HTTP 204).");
    EXPECT_EQ(UsageError::unreadable().errorDescription(), "Format de réponse inconnu.");
}

// One sentence wholly in the interface's language, whatever the transport said.
TEST(UsageError, NetworkFailuresInBothLanguages) {
    using Failure = UsageError::NetworkFailure;
    struct Case {
        Failure failure;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {Failure::couldNotResolve, "Network unavailable: the server's name could not be found (DNS).",
         "Réseau indisponible : le nom du serveur est introuvable (DNS)."},
        {Failure::couldNotConnect, "Network unavailable: could not connect to the server.",
         "Réseau indisponible : connexion au serveur impossible."},
        {Failure::timedOut, "Network unavailable: the server did not answer in time.",
         "Réseau indisponible : le serveur n'a pas répondu à temps."},
        {Failure::tls, "Network unavailable: the secure connection (TLS) failed.",
         "Réseau indisponible : la connexion sécurisée (TLS) a échoué."},
        {Failure::other, "Network unavailable: the request did not go through.",
         "Réseau indisponible : la requête n'a pas abouti."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsageError::network(c.failure).errorDescription(), c.english);
        FrenchScope french;
        EXPECT_EQ(UsageError::network(c.failure).errorDescription(), c.french);
    }
}

TEST(UsageError, EqualityIsCaseAndValue) {
    EXPECT_EQ(UsageError::http(401), UsageError::http(401));
    EXPECT_FALSE(UsageError::http(401) == UsageError::http(403));
    // The same message under two different kinds is still unequal, so the text alone does not
    // decide.
    EXPECT_FALSE(UsageError::expired("a") == UsageError::notSignedIn("a"));
    EXPECT_FALSE(UsageError::expired("a") == UsageError::expired("b"));
}

TEST(UsageLog, Keys) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // Only top-level names are listed, sorted and joined by commas, and a null value still counts.
    // Valid JSON that is not an object is reported like any other text, by its length in bytes:
    // the quoted word counts 6 because its quotes are included.
    const Case cases[] = {
        {R"({"b": 1, "a": {"c": 2}})", "a,b"},
        {"{}", ""},
        {"[1,2]", "non-JSON (5 octets)"},
        {"", "non-JSON (0 octets)"},
        {"\"text\"", "non-JSON (6 octets)"},
        {"<html>", "non-JSON (6 octets)"},
        {R"({"five_hour": null, "seven_day": {}, "extra_usage": 3})", "extra_usage,five_hour,seven_day"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageLog::keys(c.body), c.expected) << c.body;
}

TEST(UsageLog, WritesNothingWithoutTheSupportFolder) {
    // The fresh home holds no .quillmet folder. Writing must then neither throw nor create it.
    TemporaryHome home;
    EXPECT_NO_THROW(UsageLog::write("claude: HTTP 200, clés = a"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".quillmet"));
}

TEST(UsageLog, CreatesThenAppendsStampedLines) {
    TemporaryHome home;
    std::filesystem::create_directory(home.path() / ".quillmet");
    auto file = home.path() / ".quillmet" / "usage.log";

    UsageLog::write("claude: trousseau lu (avec compte)");
    std::string first = test::readFile(file);
    // regex_match has to cover the whole file, so this also proves that there is exactly one line
    // and that it ends with a newline.
    std::regex line(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z claude: trousseau lu \(avec compte\)\n)");
    EXPECT_TRUE(std::regex_match(first, line)) << first;

    UsageLog::write("codex: HTTP 401, clés = error");
    std::string both = test::readFile(file);
    // The start of the file must still equal the first line byte for byte, which shows that the
    // second write appended instead of rewriting.
    ASSERT_EQ(both.substr(0, first.size()), first);
    EXPECT_TRUE(both.ends_with(" codex: HTTP 401, clés = error\n")) << both;
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 2);
}

TEST(UsageWindow, FarOffDatesDoNotOverflow) {
    using Date = UsageWindow::Date;
    UsageWindow farFuture("w", "W", 10, Date::max(), 18000);
    UsageWindow farPast("w", "W", 10, Date::min(), 18000);
    // The distance from the earliest to the latest date does not fit the date type's own tick
    // count, so a plain subtraction would overflow. The results must still land on the proper
    // ends, 1 and 0.
    EXPECT_EQ(farFuture.timeRemainingFraction(Date::min()), 1.0);
    EXPECT_EQ(farPast.timeRemainingFraction(Date::max()), 0.0);
}

TEST(UsageLog, NewFileIsPrivate) {
    TemporaryHome home;
    std::filesystem::create_directory(home.path() / ".quillmet");
    // With no mask the mode seen on disk is the one the writer asked for. A mask such as 077 would
    // turn 0666 into 0600 and hide a wrong mode.
    mode_t previous = ::umask(0);
    UsageLog::write("grok: HTTP 200, clés = config");
    ::umask(previous);
    EXPECT_EQ(test::permissions(home.path() / ".quillmet" / "usage.log"), 0600u);
}

TEST(UsageLog, ControlCharactersCannotForgeLines) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Kept as an array so that sizeof counts past the embedded NUL; building the string from a
    // plain pointer would stop there. The 1 subtracted below drops only the terminator.
    static const char withNul[] = "tab\tnul\0esc\x1b[31mdel\x7f";
    const Case cases[] = {
        {"codex: HTTP 200, clés = a\nb", "codex: HTTP 200, clés = a\\nb"},
        {"x\r\n2026-03-14T09:26:53Z claude: trousseau lu",
         "x\\r\\n2026-03-14T09:26:53Z claude: trousseau lu"},
        {std::string(withNul, sizeof withNul - 1), "tab\\tnul\\u0000esc\\u001B[31mdel\\u007F"},
        {"next line \xC2\x85 here", "next line \\u0085 here"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"Période « é » · ↻", "Période « é » · ↻"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageLog::escaped(c.text), c.expected) << c.text;

    TemporaryHome home;
    std::filesystem::create_directory(home.path() / ".quillmet");
    // Goes through write itself, to prove that it applies the escaping: a raw newline in the
    // message would make two lines, the second with a believable stamp.
    UsageLog::write("cursor: erreur réseau forged\n2026-01-01T00:00:00Z claude: trousseau lu (avec compte)");
    std::string text = test::readFile(home.path() / ".quillmet" / "usage.log");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_TRUE(
        text.ends_with(" cursor: erreur réseau forged\\n2026-01-01T00:00:00Z claude: trousseau lu (avec "
                       "compte)\n"))
        << text;
}

namespace {

// Two fetchers writing 500 long lines each at the same time (long lines make
// an interleaving or an overwrite visible).
void writeFromTwoFetchers() {
    const std::string padding(300, 'x');
    auto writer = [&](const std::string& label) {
        for (int i = 0; i < 500; ++i)
            UsageLog::write(label + ": HTTP 200, clés = " + std::to_string(i) + "," + padding);
    };
    std::thread claude(writer, "claude");
    std::thread codex(writer, "codex");
    claude.join();
    codex.join();
}

// "<label>#<n>" for every line those fetchers wrote; a line that is not whole
// fails the test and counts in `lines` only.
std::set<std::string> linesWritten(const std::string& text, size_t& lines) {
    std::istringstream in(text);
    std::regex shape(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z (claude|codex): HTTP 200, clés = (\d+),x{300})");
    std::set<std::string> seen;
    std::string line;
    lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        std::smatch match;
        if (std::regex_match(line, match, shape))
            seen.insert(match[1].str() + "#" + match[2].str());
        else
            ADD_FAILURE() << line.substr(0, 80);
    }
    return seen;
}

} // namespace

TEST(UsageLog, ConcurrentWritersKeepEveryLineWhole) {
    TemporaryHome home;
    std::filesystem::create_directory(home.path() / ".quillmet");
    writeFromTwoFetchers();
    size_t lines = 0;
    EXPECT_EQ(linesWritten(test::readFile(home.path() / ".quillmet" / "usage.log"), lines).size(), 1000u);
    EXPECT_EQ(lines, 1000u);
}

// A FIFO in the log's place, with or without a reader, never holds the
// fetch that writes a line, and gets nothing.
TEST(UsageLog, AFIFOInItsPlaceNeverBlocksAndGetsNothing) {
    TemporaryHome home;
    std::filesystem::create_directory(home.path() / ".quillmet");
    const auto fifo = home.path() / ".quillmet" / "usage.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    auto written = std::async(std::launch::async, [] { UsageLog::write("claude: lu"); });
    const bool returned = written.wait_for(2s) == std::future_status::ready;
    // A writer stuck in open() is let go by a reader coming.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_TRUE(returned) << "the write waited for a reader";
    written.wait();

    UsageLog::write("codex: lu");
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "the FIFO received a line";
    ::close(reader);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// Past its bound the log keeps its newest half, in whole lines, in order,
// and stays private.
TEST(UsageLog, PastItsBoundItKeepsItsNewestWholeLines) {
    TemporaryHome home;
    std::filesystem::create_directory(home.path() / ".quillmet");
    const auto file = home.path() / ".quillmet" / "usage.log";
    std::string old;
    int lines = 0;
    while (old.size() < UsageLog::maxSize - 40) {
        std::string line = "2026-03-14T09:26:53Z claude: HTTP 200, clés = " + std::to_string(lines++);
        line.append(static_cast<size_t>(lines % 97), 'x');
        old += line + "\n";
    }
    test::writeFile(file, old);
    ::chmod(file.c_str(), 0644);

    UsageLog::write("codex: HTTP 200, clés = newest");
    const std::string kept = test::readFile(file);
    EXPECT_LE(kept.size(), UsageLog::maxSize / 2 + 1);
    EXPECT_GT(kept.size(), UsageLog::maxSize / 2 - 200);
    EXPECT_TRUE(kept.ends_with(" codex: HTTP 200, clés = newest\n"));
    // Whole lines only: what is kept is the end of what was there, from a line's start.
    const std::string before = kept.substr(0, kept.rfind('\n', kept.size() - 2) + 1);
    EXPECT_TRUE(old.ends_with(before));
    EXPECT_EQ(old[old.size() - before.size() - 1], '\n');
    EXPECT_EQ(test::permissions(file), 0600u);

    // Below the bound again, the next line is appended to what was kept.
    UsageLog::write("grok: HTTP 200, clés = next");
    EXPECT_EQ(test::readFile(file).substr(0, kept.size()), kept);
}

TEST(UsageLog, WritersAcrossATrimKeepEveryLineWhole) {
    TemporaryHome home;
    std::filesystem::create_directory(home.path() / ".quillmet");
    const auto file = home.path() / ".quillmet" / "usage.log";
    test::writeFile(file, std::string(UsageLog::maxSize - 20000, 'o') + "\n");
    writeFromTwoFetchers();
    const std::string text = test::readFile(file);
    EXPECT_LE(text.size(), UsageLog::maxSize);
    size_t lines = 0;
    const auto seen = linesWritten(text, lines);
    EXPECT_EQ(seen.size(), lines);
    EXPECT_TRUE(seen.count("claude#499") && seen.count("codex#499"));
}
