#include "JournalText.h"

#include "L10n.h"
#include "Text.h"

#include <locale>

#include <gtest/gtest.h>

using namespace quillmet;
using Kind = JournalEntry::Kind;

namespace {

// Runs the body in French, then back to English.
class InFrench {
public:
    // The language is global, so the switch is tied to a scope: the destructor runs even when an
    // assertion leaves the test early. It sets English rather than the previous language, so after
    // a nested guard the outer scope would continue in English.
    InFrench() { L10n::setEnglishForTesting(false); }
    ~InFrench() { L10n::setEnglishForTesting(true); }
};

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The entries differ only in kind and random id. They share the tool name "Tool", so a summary
// that tells commands from edits must be counting by kind.
std::vector<JournalEntry> actionsOf(std::initializer_list<Kind> kinds) {
    std::vector<JournalEntry> actions;
    for (Kind kind : kinds)
        actions.emplace_back(UUID::random(), JournalEntry::Date{}, "s", "p", kind, "Tool", "x", false);
    return actions;
}

TEST(JournalText, HarnessNoise) {
    // Names match exactly and with case, while servers match by prefix. The prefix includes the
    // second double underscore, so "mcp__terminal__run" is noise but "mcp__terminal_run" is not.
    const std::pair<const char*, bool> cases[] = {
        {"TodoWrite", true},
        {"todowrite", false},
        {"ReadMcpResourceTool", true},
        {"AskUserQuestion", true},
        {"mcp__terminal__run", true},
        {"mcp__ccd_anything", true},
        {"mcp__visualize__chart", true},
        {"mcp__Claude_Browser__click", true},
        {"mcp__claude_browser__click", false},
        {"mcp__terminal_run", false},
        {"mcp__github__search", false},
        {"Bash", false},
        {"", false},
    };
    for (const auto& [tool, noise] : cases)
        EXPECT_EQ(JournalText::isHarnessNoise(tool), noise) << tool;
}

TEST(JournalText, SystemMessages) {
    // Leading whitespace is skipped, then the tag must come first: the same reminder after "Note:
    // " is an ordinary prompt. A bash-input tag is not a system message, because it carries a
    // command that titles display.
    const std::pair<const char*, bool> cases[] = {
        {"\n\n  <system-reminder>stay</system-reminder>", true},
        {"<task-notification>done</task-notification>", true},
        {"<local-command-stdout>x</local-command-stdout>", true},
        {"\t<local-command-caveat>", true},
        {"Note: <system-reminder>stay</system-reminder>", false},
        {"<System-reminder>", false},
        {"<bash-input>ls</bash-input>", false},
        {"", false},
    };
    for (const auto& [prompt, system] : cases)
        EXPECT_EQ(JournalText::isSystemMessage(prompt), system) << prompt;
}

TEST(JournalText, FirstTagContent) {
    // The content comes back trimmed, and text outside the tag is ignored.
    EXPECT_EQ(JournalText::firstTagContent("bash-input", "a <bash-input> git status\n</bash-input> b"),
              "git status");
    EXPECT_EQ(JournalText::firstTagContent("bash-input",
                                           "<bash-input>one</bash-input><bash-input>two</bash-input>"),
              "one");
    // Blank content gives no value rather than an empty string, so callers need not tell the two
    // apart.
    EXPECT_FALSE(JournalText::firstTagContent("bash-input", "<bash-input>   </bash-input>"));
    EXPECT_FALSE(JournalText::firstTagContent("bash-input", "<bash-input>ls"));
    // The closing tag has to follow the opening one; finding both somewhere in the text is not
    // enough.
    EXPECT_FALSE(JournalText::firstTagContent("bash-input", "</bash-input>ls<bash-input>"));
    EXPECT_FALSE(JournalText::firstTagContent("bash-input", "<bash-input id=\"1\">ls</bash-input>"));
    EXPECT_FALSE(JournalText::firstTagContent("bash-input", "<Bash-Input>ls</Bash-Input>"));
}

TEST(JournalText, Clip) {
    struct Case {
        std::string text;
        int limit;
        std::string clipped;
    };
    // The limit counts characters, and the ellipsis is added on top of it. A longer text is cut
    // back to its last space, then loses trailing punctuation: 20 characters of "fix the login
    // form, then" end after the comma, which goes too. In " abcdef" the last space is at the
    // start, so nothing but the ellipsis remains. Counting bytes would shorten the "Café crème"
    // row to "Café…". A negative limit acts like zero.
    const Case cases[] = {
        {repeated("x", 70), 60, repeated("x", 60) + "…"},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc…"},
        {"fix the login form, then", 20, "fix the login form…"},
        {"fix - the login form", 7, "fix…"},
        {" abcdef", 3, "…"},
        {"Café crème brûlée", 12, "Café crème…"},
        {"abc", -4, "…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JournalText::clip(c.text, c.limit), c.clipped) << c.text;
}

TEST(JournalText, StripTagsAndCleanPrompt) {
    // An element disappears together with its content and leaves one space, which keeps "a" and
    // "b" from joining into one word.
    EXPECT_EQ(JournalText::stripTags("a<system-reminder>\nhidden\n</system-reminder>b"), "a b");
    EXPECT_EQ(JournalText::stripTags("keep <b>bold</b> and <br/> <x-y attr=\"1\">"), "keep   and    ");
    // Each opening tag pairs with the nearest closing one. Pairing with the last would swallow the
    // 2 as well.
    EXPECT_EQ(JournalText::stripTags("<a>1</a> 2 <a>3</a>"), "  2  ");
    // A "<" followed by a space does not start a tag, so comparisons in a prompt survive.
    EXPECT_EQ(JournalText::stripTags("x < y > z"), "x < y > z");

    EXPECT_EQ(JournalText::cleanPrompt("<bash-input>git status</bash-input>"), "$ git status");
    EXPECT_EQ(JournalText::cleanPrompt("<bash-input> </bash-input>"), "");
    // Runs of spaces and tabs shrink to one space, but line breaks stay.
    EXPECT_EQ(JournalText::cleanPrompt("  Fix\t\t the   bug\n\nthen  <note>x</note> test  "),
              "Fix the bug\n\nthen test");
}

// Every title example, in both languages; `french` is left empty where the
// title does not depend on the language.
TEST(JournalText, Titles) {
    struct Case {
        std::string prompt;
        std::string english;
        std::string french = {};
    };
    // Fillers are peeled off repeatedly, so "okay, merci, bon, " goes entirely, yet "okapi" keeps
    // its "ok". A sentence end cuts the title, except after something as short as "Fix it."; a
    // closing question mark is kept, set off by a space. If nothing is left, the generic label is
    // used. The long command keeps nine words in both languages, although a tenth would bring the
    // English title to just 59 characters: the command has a tighter bound than the whole title.
    const Case cases[] = {
        {"<bash-input>git status</bash-input>", "Command · git status", "Commande · git status"},
        {"<bash-input>  </bash-input>", "Message to the agent", "Message à l'agent"},
        {"<bash-input>" + repeated("word ", 20) + "</bash-input>",
         "Command · word" + repeated(" word", 8) + "…", "Commande · word" + repeated(" word", 8) + "…"},
        {"ok, can you fix the login form? thanks", "Fix the login form ?"},
        {"okapi migration", "Okapi migration"},
        {"merci !", "Message to the agent", "Message à l'agent"},
        {"<system-reminder>x</system-reminder><local-command-stdout>y</local-command-stdout>",
         "Message to the agent", "Message à l'agent"},
        {"Fix it. Then run the whole test suite", "Fix it. Then run the whole test suite"},
        {"ok.", "Message to the agent", "Message à l'agent"},
        {"ok, done.", "Done"},
        // 80 characters without a sentence end: at most 60, cut at the last space.
        {repeated("lorem ipsum ", 6) + "lorem ip",
         "Lorem ipsum lorem ipsum lorem ipsum lorem ipsum lorem ipsum…"},
        {repeated("abcdefg ", 10), "Abcdefg abcdefg abcdefg abcdefg abcdefg abcdefg abcdefg…"},
        {"ok\xCC\x81, fine", "Ok\xCC\x81, fine"}, // an accented k is not the filler's k
        {"okay, merci, bon, refais les tests", "Refais les tests"},
        {"Ça marche, ajoute un test pour le parseur. Puis commit", "Ajoute un test pour le parseur"},
        {"C\xCC\xA7" // a decomposed "ç"
         "a marche : nettoie le cache",
         "Nettoie le cache"},
        {"c’est bon, merci", "C’est bon, merci"}, // a typographic apostrophe does not match
        {"Refactor the session store - then the island", "Refactor the session store"},
        {"Refactor the store\nplease", "Refactor the store please"},
        {"Update the readme! And more", "Update the readme"},
        {"éclaircis ce point svp", "Éclaircis ce point svp"},
        {"ßtraße prüfen", "SStraße prüfen"}, // full Unicode case mapping
        {"  <note>x</note>  please   rename   the   module  ", "Rename the module"},
        {"Rename the module.", "Rename the module"},
        {"je voudrais que tu renommes le module", "Renommes le module"},
        {"ok-okay-oui", "Message to the agent", "Message à l'agent"},
        {"can you fix it? now", "Fix it? now"},
        {"peux-tu corriger le formulaire ? merci", "Corriger le formulaire ?"},
        {"alors, relance la compilation ! ensuite", "Relance la compilation"},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB " + repeated("x", 70),
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB…"}, // the emoji is one character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JournalText::title(c.prompt, 60), c.english) << c.prompt;
        // Built after the English check and destroyed at the end of each pass, so the next row
        // starts in English again.
        InFrench french;
        EXPECT_EQ(JournalText::title(c.prompt, 60), c.french.empty() ? c.english : c.french) << c.prompt;
    }
    // Confirms the length the table relies on: 6 × 12 + 8 = 80, well past the limit of 60.
    ASSERT_EQ(Text::characterCount(repeated("lorem ipsum ", 6) + "lorem ip"), 80u);
}

TEST(JournalText, Summary) {
    struct Case {
        std::vector<JournalEntry> actions;
        std::string english;
        std::string french;
    };
    // Parts appear in a fixed order whatever the order of the entries, and zero counts are left
    // out. Prompts, turn ends and session ends are not actions, so a list of them reads like an
    // empty one. The mcp and tool kinds share one count.
    const Case cases[] = {
        {{}, "Reply with no action", "Réponse sans action"},
        {actionsOf({Kind::prompt, Kind::turnEnd, Kind::sessionEnd}), "Reply with no action",
         "Réponse sans action"},
        {actionsOf({Kind::command, Kind::edit, Kind::command, Kind::decision}),
         "2 commands · 1 file edited · 1 permission", "2 commandes · 1 fichier modifié · 1 permission"},
        {actionsOf({Kind::mcp, Kind::tool}), "2 tools", "2 outils"},
        {actionsOf({Kind::read, Kind::read, Kind::read}), "3 read", "3 lus"},
        {actionsOf(
             {Kind::decision, Kind::web, Kind::write, Kind::read, Kind::mcp, Kind::edit, Kind::command}),
         "1 command · 1 file edited · 1 file created · 1 read · 1 web page · 1 tool · 1 permission",
         "1 commande · 1 fichier modifié · 1 fichier créé · 1 lu · 1 page web · 1 outil · 1 permission"},
        {actionsOf({Kind::write, Kind::write, Kind::web, Kind::web, Kind::decision, Kind::decision,
                    Kind::edit, Kind::edit}),
         "2 files edited · 2 files created · 2 web pages · 2 permissions",
         "2 fichiers modifiés · 2 fichiers créés · 2 pages web · 2 permissions"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JournalText::summary(c.actions), c.english);
    // Declared after the English loop because it holds until the end of the test.
    InFrench french;
    for (const auto& c : cases)
        EXPECT_EQ(JournalText::summary(c.actions), c.french);
}

// A locale that groups thousands, as the application's may.
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ' '; }
    // The character with value 3 means groups of three digits, so a stream using this locale
    // prints 1234 as "1 234".
    std::string do_grouping() const override { return "\3"; }
};

TEST(JournalText, CountsIgnoreTheLocale) {
    // The locale takes ownership of the new facet and deletes it with its last reference.
    auto previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    // A count above 999 is needed for a separator to show up at all.
    std::vector<JournalEntry> many(1234, actionsOf({Kind::command})[0]);
    EXPECT_EQ(JournalText::summary(many), "1234 commands");
    // Later tests in the process would otherwise inherit the grouping. The check above is an
    // EXPECT, which does not return on failure, so this line is still reached.
    std::locale::global(previous);
}

} // namespace

// An end of turn's result: the agent's message may begin with blank lines.
TEST(JournalText, FirstNonBlankLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"\n\n", ""},
        {" \t\n\u00a0\n", ""},
        {"One", "One"},
        {"\n\n   \nFirst real line\nmore", "First real line"},
        {"\r\n\r\n  indented \r\nnext", "indented"},
        {"\v\fA", "A"},
        {"\xC2\x85 \xC2\x85"
         "B\xC2\x85"
         "C",
         "B"},
        {"\xE2\x80\xA8"
         "C\xE2\x80\xA9"
         "D",
         "C"},
        {"é\rx", "é"},
    };
    for (const auto& [message, line] : cases)
        EXPECT_EQ(JournalText::firstNonBlankLine(message), line) << message;
}
