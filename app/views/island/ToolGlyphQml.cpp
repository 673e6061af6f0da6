/*
 * Converts between QString and the UTF-8 views that ToolGlyph works on.
 */
#include "ToolGlyphQml.h"

#include "ToolGlyph.h"

namespace quillmet {

QString ToolGlyphQml::symbol(const QString& tool) const {
    // Kept in a named local because the view passed below points into its bytes.
    const QByteArray utf8 = tool.toUtf8();
    const std::string_view symbol =
        ToolGlyph::symbol(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    return QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
}

} // namespace quillmet
