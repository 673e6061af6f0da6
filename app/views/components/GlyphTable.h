#pragma once

#include <QString>

#include <array>
#include <string>
#include <string_view>

namespace quillmet {

// The symbols of the views. The views name symbols by the system names of the
// platform's symbol set ("checkmark.circle.fill", "gearshape", …); each name maps
// to a Material Design Icons glyph of the same meaning. A name missing from the
// table is an error: at compile time through `codepoint`, at run time through
// `at` (an exception) and in the QML Glyph item (a QML error), never a blank.
struct GlyphEntry {
    std::string_view symbol;  // the system symbol name
    std::string_view mdiName; // the Material Design Icons name, for reading the table
    char32_t codepoint;       // the whole symbol in one colour
    // For a "….circle.fill" symbol drawn in two colours: the mark alone, drawn
    // over a disc of the second colour. 0 for the other symbols.
    char32_t mark = 0;
};

class GlyphTable {
public:
    GlyphTable() = delete;

    static constexpr std::array<GlyphEntry, 41> entries{{
        {"apple.logo", "apple", 0xF035},
        {"arrow.clockwise", "refresh", 0xF450},
        {"arrow.down.circle", "arrow-down-bold-circle-outline", 0xF048},
        {"arrow.up.forward.app", "open-in-new", 0xF3CC},
        {"arrow.up.left.and.arrow.down.right", "arrow-expand", 0xF616},
        {"battery.75percent", "battery-70", 0xF080},
        {"bubble.left.and.bubble.right.fill", "forum", 0xF28C},
        {"checklist", "playlist-check", 0xF5C7},
        {"checkmark", "check", 0xF12C},
        {"checkmark.circle.fill", "check-circle", 0xF5E0, 0xF12C},
        {"checkmark.seal.fill", "verified", 0xF565},
        {"chevron.right", "chevron-right", 0xF142},
        {"doc.badge.plus", "note-plus", 0xF39C},
        {"doc.text.magnifyingglass", "file-find", 0xF21E},
        {"ellipsis.circle", "dots-horizontal", 0xF1D8},
        {"exclamationmark.circle", "alert-circle-outline", 0xF5D6},
        {"exclamationmark.triangle.fill", "alert", 0xF026},
        {"flag.checkered", "flag-checkered", 0xF23C},
        {"flag.checkered.circle.fill", "flag-checkered", 0xF23C, 0xF23C},
        {"folder", "folder-outline", 0xF256},
        {"forward.fill", "fast-forward", 0xF211},
        {"gamecontroller.fill", "gamepad-variant", 0xF297},
        {"gauge.with.dots.needle.33percent", "gauge", 0xF29A},
        {"gearshape", "settings", 0xF493},
        {"globe", "web", 0xF59F},
        {"hand.raised.fill", "hand-pointing-right", 0xF2C7},
        {"info.circle", "information-outline", 0xF2FD},
        {"minus", "minus", 0xF374},
        {"pause.circle.fill", "pause-circle", 0xF3E5, 0xF3E4},
        {"pause.fill", "pause", 0xF3E4},
        {"pencil", "pencil", 0xF3EB},
        {"pip.enter", "flip-to-front", 0xF248},
        {"play.rectangle.fill", "play-box-outline", 0xF40B},
        {"power", "power", 0xF425},
        {"puzzlepiece.extension.fill", "puzzle", 0xF431},
        {"speaker.wave.2.fill", "volume-medium", 0xF580},
        {"terminal", "console", 0xF18D},
        {"terminal.fill", "console", 0xF18D},
        {"wifi", "wifi", 0xF5A9},
        {"xmark", "close", 0xF156},
        {"xmark.circle.fill", "close-circle", 0xF159, 0xF156},
    }};

    // The entry of a symbol name; nullptr when the table has none.
    static constexpr const GlyphEntry* find(std::string_view symbol) {
        for (const GlyphEntry& entry : entries) {
            if (entry.symbol == symbol) return &entry;
        }
        return nullptr;
    }

    // For names written in C++: an unknown name does not compile. Found by
    // index, not by pointer: a pointer test in a constant expression is
    // refused by the compiler once the undefined-behaviour checks are on.
    static consteval char32_t codepoint(std::string_view symbol) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].symbol == symbol) return entries[i].codepoint;
        }
        throw "unknown symbol name";
    }

    // Throws Error for an unknown name.
    static const GlyphEntry& at(std::string_view symbol);

    // The glyph as text in the symbol font (see AppFonts::symbolFamily).
    static QString text(char32_t codepoint);
    static QString text(std::string_view symbol) { return text(at(symbol).codepoint); }
};

} // namespace quillmet
