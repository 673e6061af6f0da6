#pragma once

#include <string_view>

namespace quillmet {

// The symbol of the request card's tool tile: it follows the journal's kind of
// the tool, so the card and the journal agree on what a tool does.
class ToolGlyph {
public:
    ToolGlyph() = delete;

    // "terminal.fill" for commands, "pencil" for edits, …, "hand.raised.fill" for the rest.
    static std::string_view symbol(std::string_view tool);
};

} // namespace quillmet
