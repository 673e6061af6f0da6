#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// UTF-8 text helpers. A "character" is a user-perceived character (an extended
// grapheme cluster), so cuts never split a letter from its accents or an emoji
// sequence, and never fall inside a UTF-8 sequence.
class Text {
public:
    Text() = delete;

    static bool isValidUTF8(std::string_view bytes);

    // Invalid sequences are replaced by U+FFFD.
    static std::string sanitizedUTF8(std::string_view bytes);

    static size_t characterCount(std::string_view text);

    // The first `count` characters (the whole text when it is shorter).
    static std::string prefix(std::string_view text, size_t count);

    // The text when it has at most `count` characters, else its first `count`
    // characters followed by `ellipsis`.
    static std::string clipped(std::string_view text, size_t count, std::string_view ellipsis = "…");

    // Without white space and line breaks (Unicode's White_Space) at both ends.
    static std::string trimmed(std::string_view text);

    // ASCII lower case; other bytes unchanged.
    static std::string asciiLowered(std::string_view text);

    // The parts of `text` between separators, empty ones left out; views into
    // `text`.
    static std::vector<std::string_view> nonEmptyParts(std::string_view text, char separator);

    static bool startsWith(std::string_view text, std::string_view prefix) {
        return text.substr(0, prefix.size()) == prefix;
    }
};

} // namespace quillmet
