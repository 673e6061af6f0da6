/*
 * Checks, repairs, counts, cuts, trims and splits UTF-8 text, with ICU finding the boundaries.
 * Counting and cutting walk grapheme clusters with a root-locale break iterator, so results don't
 * depend on the user's language; prefix() and clipped() share one boundary search and differ only
 * in what they add after the cut. Validation, repair and trimming step through code points, while
 * splitting and lowering work on plain bytes.
 */
#include "Text.h"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace quillmet {
namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Byte offset just past the first `count` grapheme clusters, or npos when the
// text has no more than `count` of them.
size_t clusterBoundary(std::string_view text, size_t count) {
    if (text.empty()) return std::string_view::npos;
    UErrorCode status = U_ZERO_ERROR;
    // Declared before the iterator and so destroyed after it: the iterator reads the text through
    // this UText, which itself only points at the caller's bytes.
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Fall back on code points.
        size_t offset = 0;
        for (size_t seen = 0; offset < text.size(); ++seen) {
            if (seen == count) return offset;
            int32_t i = static_cast<int32_t>(offset);
            UChar32 c;
            U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
            offset = static_cast<size_t>(i);
        }
        return std::string_view::npos;
    }
    breaks->setText(utext.get(), status);
    int32_t position = breaks->first();
    for (size_t seen = 0; seen < count; ++seen) {
        position = breaks->next();
        if (position == icu::BreakIterator::DONE) return std::string_view::npos;
    }
    // A boundary at the very end cuts nothing. With a count of 3, "abc" stops at offset 3, its
    // size, and gives npos, while "abcd" gives 3. A count of 0 gives offset 0 for any text that
    // isn't empty.
    if (static_cast<size_t>(position) >= text.size()) return std::string_view::npos;
    return static_cast<size_t>(position);
}

} // namespace

bool Text::isValidUTF8(std::string_view bytes) {
    int32_t length = static_cast<int32_t>(bytes.size());
    // ICU's macros index with int32_t, so a longer text is reported as invalid rather than walked
    // with a wrapped length.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string Text::sanitizedUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    int32_t length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        // Moves i forward by at least one byte even on a malformed sequence, which sets c
        // negative, so the loop always ends. "a", 0xFF, "b" comes out as "a", U+FFFD, "b"; the
        // mark takes three bytes, so the output can outgrow the input.
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0) out += "\xEF\xBF\xBD";
        else out.append(bytes.data() + start, static_cast<size_t>(i - start));
    }
    return out;
}

size_t Text::characterCount(std::string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator the byte count stands in; it is never below the number of characters.
    if (U_FAILURE(status)) return text.size();
    breaks->setText(utext.get(), status);
    size_t count = 0;
    breaks->first();
    while (breaks->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::string Text::prefix(std::string_view text, size_t count) {
    size_t boundary = clusterBoundary(text, count);
    return std::string(boundary == std::string_view::npos ? text : text.substr(0, boundary));
}

std::string Text::clipped(std::string_view text, size_t count, std::string_view ellipsis) {
    size_t boundary = clusterBoundary(text, count);
    // The ellipsis comes on top of `count`: five characters clipped to 3 give three characters
    // plus the ellipsis.
    if (boundary == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, boundary));
    out += ellipsis;
    return out;
}

std::string Text::trimmed(std::string_view text) {
    // Reads one code point after or before `start` and leaves its far edge in `next`. A malformed
    // sequence is not white space, so trimming stops there and keeps it.
    auto isSpaceAt = [&](int32_t start, int32_t& next, bool forward) {
        UChar32 c;
        if (forward) {
            next = start;
            U8_NEXT(text.data(), next, static_cast<int32_t>(text.size()), c);
        } else {
            next = start;
            U8_PREV(text.data(), 0, next, c);
        }
        return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
    };
    int32_t begin = 0, end = static_cast<int32_t>(text.size());
    while (begin < end) {
        int32_t next;
        if (!isSpaceAt(begin, next, true)) break;
        begin = next;
    }
    // Bounded by `begin`, so a text of nothing but white space, already used up by the first loop,
    // gives an empty string.
    while (end > begin) {
        int32_t previous;
        if (!isSpaceAt(end, previous, false)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

std::vector<std::string_view> Text::nonEmptyParts(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    // A trailing separator puts `start` at the size for one last, empty part, which is dropped:
    // "a::b:" gives "a" and "b".
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Text::asciiLowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        // Bytes of multi-byte UTF-8 sequences are all above 'Z' and pass unchanged, whatever the C
        // locale.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return out;
}

} // namespace quillmet
