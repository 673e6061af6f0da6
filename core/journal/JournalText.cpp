#include "JournalText.h"

#include "L10n.h"
#include "Text.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace quillmet {
namespace {

// Compared whole, so a longer tool name that merely begins with one of these is still journalled.
constexpr std::array<std::string_view, 15> noiseTools{"TodoWrite",
                                                      "ToolSearch",
                                                      "TaskCreate",
                                                      "TaskUpdate",
                                                      "TaskList",
                                                      "TaskGet",
                                                      "TaskStop",
                                                      "Skill",
                                                      "Monitor",
                                                      "ScheduleWakeup",
                                                      "EnterPlanMode",
                                                      "ExitPlanMode",
                                                      "AskUserQuestion",
                                                      "ListMcpResourcesTool",
                                                      "ReadMcpResourceTool"};

constexpr std::array<std::string_view, 4> noisePrefixes{"mcp__ccd_", "mcp__terminal__", "mcp__visualize__",
                                                        "mcp__Claude_Browser__"};

// Compared with the start of the trimmed prompt only: a user who quotes one of these tags further
// on is still a user.
constexpr std::array<std::string_view, 4> systemMessageOpenings{
    "<task-notification>", "<system-reminder>", "<local-command-stdout>", "<local-command-caveat>"};

// Chatty openings removed from the front of a title, tried in this order; a
// filler counts only when a separator follows it, so "ok" never eats "okay".
constexpr std::array<std::string_view, 39> fillers{"ok",
                                                   "okay",
                                                   "oui",
                                                   "non",
                                                   "parfait",
                                                   "super",
                                                   "top",
                                                   "génial",
                                                   "merci",
                                                   "bon",
                                                   "alors",
                                                   "du coup",
                                                   "c'est bon",
                                                   "ça marche",
                                                   "ça fonctionne bien maintenant",
                                                   "ça fonctionne bien",
                                                   "ça fonctionne",
                                                   "maintenant",
                                                   "aussi",
                                                   "et",
                                                   "par contre",
                                                   "valide",
                                                   "validé",
                                                   "je voudrais que tu",
                                                   "j'aimerais que tu",
                                                   "je veux que tu",
                                                   "j'aimerais",
                                                   "je voudrais",
                                                   "est-ce que tu peux",
                                                   "peux-tu",
                                                   "tu peux",
                                                   "il faudrait que tu",
                                                   "il faudrait",
                                                   "il faut",
                                                   "please",
                                                   "can you",
                                                   "could you",
                                                   "i want you to",
                                                   "i'd like you to"};

// Both sets are plain ASCII, so trimming byte by byte cannot split a multi-byte UTF-8 character.
// "?" is in neither, so a question keeps its mark when a filler is removed.
constexpr std::string_view fillerSeparators = " ,.!:;-";
constexpr std::string_view clipTrimmed = " ,;:-";

std::string trimmedOf(std::string_view text, std::string_view characters) {
    size_t begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(characters);
    return std::string(text.substr(begin, end - begin + 1));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Compiled once; ICU patterns are immutable and shared safely between threads.
class Pattern {
public:
    explicit Pattern(const char* source) {
        UParseError error;
        UErrorCode status = U_ZERO_ERROR;
        // A pattern that fails to compile leaves the pointer null; replaceAll then returns its
        // text unchanged and firstMatch finds nothing, so no caller has to check.
        pattern_.reset(icu::RegexPattern::compile(unicode(source), 0, error, status));
        if (U_FAILURE(status)) pattern_.reset();
    }

    std::string replaceAll(std::string_view text, const char* replacement) const {
        if (!pattern_) return std::string(text);
        // The matcher refers to this string instead of copying it, so it is a named local declared
        // before the matcher and outlives it.
        icu::UnicodeString input = unicode(text);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
        if (U_FAILURE(status)) return std::string(text);
        // ICU gives "$" and "\" a special meaning in the replacement; a caller that needs them
        // literally must escape them.
        icu::UnicodeString result = matcher->replaceAll(unicode(replacement), status);
        return U_FAILURE(status) ? std::string(text) : utf8(result);
    }

    // The text before the first match and the match's first code unit.
    struct Match {
        std::string before;
        char16_t first;
    };
    std::optional<Match> firstMatch(std::string_view text) const {
        if (!pattern_) return std::nullopt;
        icu::UnicodeString input = unicode(text);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
        if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
        int32_t start = matcher->start(status);
        if (U_FAILURE(status)) return std::nullopt;
        // charAt needs a start inside the text, which holds for a pattern that consumes at least
        // one code unit. A pattern able to match nothing could match at the very end, where there
        // is no unit to return.
        return Match{utf8(input.tempSubString(0, start)), input.charAt(start)};
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

const Pattern& wrappedTags() {
    // The back-reference ties the closing tag to the name of the opening one, and [\s\S] lets the
    // content run over several lines. The lazy match stops at the first closing tag: in
    // "<b>one<b>two</b></b>" it takes all but the last "</b>", which is left for loneTags().
    static const Pattern pattern(R"(<([a-zA-Z][\w-]*)[^>]*>[\s\S]*?</\1>)");
    return pattern;
}
const Pattern& loneTags() {
    static const Pattern pattern(R"(</?[a-zA-Z][\w-]*[^>]*>)");
    return pattern;
}
const Pattern& blanksAndTabs() {
    static const Pattern pattern(R"([ \t]+)");
    return pattern;
}
const Pattern& whitespaceRuns() {
    static const Pattern pattern(R"(\s+)");
    return pattern;
}
const Pattern& sentenceEnd() {
    // A mark ends a sentence only before white space or the end of the text, so "v1.2" and
    // "main.cpp" are not cut; a hyphen likewise needs white space on both sides, which spares
    // "peux-tu".
    static const Pattern pattern(R"([.!?](\s|$)|\s-\s|\n)");
    return pattern;
}

// Lower case in composed form, so "Ça" and a decomposed "ça" both meet "ça".
std::string comparable(std::string_view text) {
    icu::UnicodeString lowered = unicode(text);
    lowered.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return utf8(lowered);
    icu::UnicodeString composed = nfc->normalize(lowered, status);
    return U_FAILURE(status) ? utf8(lowered) : utf8(composed);
}

// One pass of the filler walk: the text after the first filler that opens it,
// or nothing when none does.
std::optional<std::string> withoutFirstFiller(const std::string& text) {
    std::string lowered = comparable(text);
    // The list order decides which filler wins. "ça fonctionne bien" stands before "ça
    // fonctionne"; the other way round, "bien" would be left at the front of the title.
    for (std::string_view filler : fillers) {
        // Bytes first (cheap), then whole characters: an accent on the "k" of "ok" is no "ok".
        if (!Text::startsWith(lowered, filler)) continue;
        // The match is made on the lowered copy but the cut on the original, so the length is
        // carried over in characters, not bytes. "ça marche" is 9 characters and 10 bytes
        // composed, but 11 bytes when the cedilla is a separate code point.
        size_t length = Text::characterCount(filler);
        if (Text::prefix(lowered, length) != filler) continue;
        std::string_view rest = std::string_view(text).substr(Text::prefix(text, length).size());
        // "okapi" is not "ok": the filler must end at a separator.
        bool separated = rest.empty() || (fillerSeparators.find(rest[0]) != std::string_view::npos &&
                                          Text::prefix(rest, 1).size() == 1);
        if (!separated) continue;
        // Separators go from both ends, so a closing "." or "!" disappears too: "ok, lance les
        // tests." gives "lance les tests". A text that is nothing but a filler gives an empty
        // string, which still counts as a removal.
        return trimmedOf(rest, fillerSeparators);
    }
    return std::nullopt;
}

// Upper-casing may change the byte length ("ß" becomes "SS"), so the rest is taken from the size
// of the original first character, not of the new one.
std::string capitalisedFirst(const std::string& text) {
    std::string first = Text::prefix(text, 1);
    icu::UnicodeString upper = unicode(first);
    upper.toUpper(icu::Locale::getRoot());
    return utf8(upper) + text.substr(first.size());
}

// The singular forms carry their own "1", while the plural forms begin with a space and follow the
// digits: 1 gives "1 file edited", 3 gives "3 files edited".
std::string counted(size_t count, const char* frOne, const char* frMany, const char* enOne,
                    const char* enMany) {
    if (count == 1) return tr(frOne, enOne);
    // Plain digits, never the process locale's grouping.
    char number[24];
    // to_chars writes no terminating zero, hence the string built from a pointer range. The 24
    // bytes are enough for the 20 digits of the largest 64-bit count.
    auto end = std::to_chars(number, number + sizeof number, count).ptr;
    return std::string(number, end) + tr(frMany, enMany);
}

} // namespace

bool JournalText::isHarnessNoise(std::string_view tool) {
    for (auto name : noiseTools)
        if (tool == name) return true;
    for (auto prefix : noisePrefixes)
        if (Text::startsWith(tool, prefix)) return true;
    return false;
}

bool JournalText::isSystemMessage(std::string_view prompt) {
    // Trimmed first, so that blank lines before the tag do not hide it.
    std::string text = Text::trimmed(prompt);
    for (auto opening : systemMessageOpenings)
        if (Text::startsWith(text, opening)) return true;
    return false;
}

std::optional<std::string> JournalText::firstTagContent(std::string_view tag, std::string_view text) {
    // The tag is searched as literal text: case matters, and an opening tag with attributes is not
    // found.
    std::string opening = "<" + std::string(tag) + ">";
    std::string closing = "</" + std::string(tag) + ">";
    size_t open = text.find(opening);
    if (open == std::string_view::npos) return std::nullopt;
    size_t contentStart = open + opening.size();
    // Searching from the end of the opening tag skips a stray closing tag before it and keeps the
    // length below from underflowing.
    size_t close = text.find(closing, contentStart);
    if (close == std::string_view::npos) return std::nullopt;
    std::string content = Text::trimmed(text.substr(contentStart, close - contentStart));
    if (content.empty()) return std::nullopt;
    return content;
}

std::string JournalText::clip(std::string_view text, int limit) {
    size_t count = limit < 0 ? 0 : static_cast<size_t>(limit);
    // Counting characters, not bytes, keeps an accented text that fits from being clipped.
    if (count >= Text::characterCount(text)) return std::string(text);
    std::string head = Text::prefix(text, count);
    // The last space marks the word boundary: "corrige le bug" at 9 is first "corrige l", then
    // "corrige…". The last word of the head goes even when the cut fell exactly at its end. A head
    // without a space is one long word and is kept, cut in the middle.
    size_t space = head.rfind(' ');
    if (space != std::string::npos) head.resize(space);
    return trimmedOf(head, clipTrimmed) + "…";
}

std::string JournalText::stripTags(std::string_view text) {
    // Whole blocks must go first: once the lone tags were removed, nothing would mark the content
    // of a block any more. The blank put in their place keeps the words on either side apart.
    std::string withoutBlocks = wrappedTags().replaceAll(text, " ");
    return loneTags().replaceAll(withoutBlocks, " ");
}

std::string JournalText::cleanPrompt(std::string_view prompt) {
    if (auto command = firstTagContent("bash-input", prompt)) return "$ " + *command;
    // Only blanks and tabs are collapsed here, so the prompt keeps its line breaks, unlike the
    // title.
    return Text::trimmed(blanksAndTabs().replaceAll(stripTags(prompt), " "));
}

// For example, "Ok, du coup corrige le bug. Merci" loses "Ok," and then "du coup", is cut before
// ". " and comes out as "Corrige le bug".
std::string JournalText::title(std::string_view forPrompt, int limit) {
    if (auto command = firstTagContent("bash-input", forPrompt))
        return tr(std::string("Commande · "), std::string("Command · ")) +
               clip(Text::trimmed(*command), limit - 11);

    std::string text = Text::trimmed(whitespaceRuns().replaceAll(stripTags(forPrompt), " "));
    // Fillers may follow one another, so the walk restarts after each removal. It ends because
    // every pass that succeeds shortens the text, and no filler opens an empty one.
    while (auto shorter = withoutFirstFiller(text))
        text = std::move(*shorter);

    // Only the first sentence end is tried. When fewer than 12 characters come before it, as in
    // "Bonjour. Corrige le formulaire", the text stays whole, since the opening alone would say
    // too little.
    if (auto end = sentenceEnd().firstMatch(text); end && Text::characterCount(end->before) >= 12) {
        // French puts a space before "?" and "!": drop it, or "formulaire ?" would
        // come out with two spaces before its question mark.
        text = Text::trimmed(end->before);
        if (end->first == u'?') text += " ?";
    }

    // Reached when the prompt held only tags, white space or fillers.
    if (text.empty()) return tr("Message à l'agent", "Message to the agent");
    // Capitalised before clipping, so the limit is measured on the text as it will be shown.
    return clip(capitalisedFirst(text), limit);
}

std::string JournalText::summary(const std::vector<JournalEntry>& actions) {
    using Kind = JournalEntry::Kind;
    size_t commands = 0, edits = 0, writes = 0, reads = 0, webs = 0, tools = 0, decisions = 0;
    for (const auto& action : actions) {
        // There is no default case, so a compiler that checks enum switches can point out a kind
        // added later and not counted here.
        switch (action.kind) {
        case Kind::command:
            ++commands;
            break;
        case Kind::edit:
            ++edits;
            break;
        case Kind::write:
            ++writes;
            break;
        case Kind::read:
            ++reads;
            break;
        case Kind::web:
            ++webs;
            break;
        case Kind::mcp:
        case Kind::tool:
            ++tools;
            break;
        case Kind::decision:
            ++decisions;
            break;
        // These mark where tasks and sessions begin or end; they are not actions and leave the
        // counts alone.
        case Kind::prompt:
        case Kind::turnEnd:
        case Kind::sessionEnd:
            break;
        }
    }
    // The parts follow this fixed order, whatever the order of the actions, and a zero count adds
    // none: two commands and one read give "2 commands · 1 read".
    std::vector<std::string> parts;
    if (commands) parts.push_back(counted(commands, "1 commande", " commandes", "1 command", " commands"));
    if (edits)
        parts.push_back(
            counted(edits, "1 fichier modifié", " fichiers modifiés", "1 file edited", " files edited"));
    if (writes)
        parts.push_back(
            counted(writes, "1 fichier créé", " fichiers créés", "1 file created", " files created"));
    if (reads) parts.push_back(counted(reads, "1 lu", " lus", "1 read", " read"));
    if (webs) parts.push_back(counted(webs, "1 page web", " pages web", "1 web page", " web pages"));
    if (tools) parts.push_back(counted(tools, "1 outil", " outils", "1 tool", " tools"));
    if (decisions)
        parts.push_back(counted(decisions, "1 permission", " permissions", "1 permission", " permissions"));
    if (parts.empty()) return tr("Réponse sans action", "Reply with no action");
    std::string line;
    for (const auto& part : parts) {
        if (!line.empty()) line += " · ";
        line += part;
    }
    return line;
}

std::string JournalText::firstNonBlankLine(std::string_view text) {
    size_t start = 0;
    size_t i = 0;
    while (i <= text.size()) {
        size_t breakLength = 0;
        if (i < text.size()) {
            const auto c = static_cast<unsigned char>(text[i]);
            const auto next = [&](size_t k) {
                return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            };
            if (c == '\r') {
                breakLength = next(1) == '\n' ? 2 : 1;
            } else if (c == '\n' || c == '\v' || c == '\f') {
                breakLength = 1;
            } else if (c == 0xC2 && next(1) == 0x85) {
                breakLength = 2;
            } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
                breakLength = 3;
            } else {
                ++i;
                continue;
            }
        }
        std::string line = Text::trimmed(text.substr(start, i - start));
        if (!line.empty()) return line;
        if (i == text.size()) break;
        i += breakLength;
        start = i;
    }
    return {};
}

} // namespace quillmet
