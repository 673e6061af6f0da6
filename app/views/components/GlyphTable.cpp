/*
 * Resolves symbol names, throwing for unknown ones, and turns code points into text.
 */
#include "GlyphTable.h"

#include "Error.h"
#include "L10n.h"

namespace quillmet {

const GlyphEntry& GlyphTable::at(std::string_view symbol) {
    if (const GlyphEntry* entry = find(symbol)) return *entry;
    throw Error(tr("Symbole inconnu : ", "Unknown symbol: ") + std::string(symbol));
}

QString GlyphTable::text(char32_t codepoint) {
    // The array has no terminator, so its length is passed.
    const char32_t units[] = {codepoint};
    return QString::fromUcs4(units, 1);
}

} // namespace quillmet
