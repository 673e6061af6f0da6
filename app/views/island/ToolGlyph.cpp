/*
 * Maps a tool name to a symbol name by way of the journal's kind for that tool.
 */
#include "ToolGlyph.h"

#include "Journal.h"

namespace quillmet {

// The returned view points at a string literal, so it stays valid after the call.
std::string_view ToolGlyph::symbol(std::string_view tool) {
    using Kind = JournalEntry::Kind;
    switch (JournalEntry::kindForTool(tool)) {
    case Kind::command:
        return "terminal.fill";
    case Kind::edit:
        return "pencil";
    case Kind::write:
        return "doc.badge.plus";
    case Kind::read:
        return "doc.text.magnifyingglass";
    case Kind::web:
        return "globe";
    case Kind::mcp:
        return "puzzlepiece.extension.fill";
    // Kinds without a case above share this symbol.
    default:
        return "hand.raised.fill";
    }
}

} // namespace quillmet
