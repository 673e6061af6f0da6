/*
 * Answers QML's questions about symbols from GlyphTable. text() and mark() share one lookup that
 * raises a JavaScript error for an unknown name, while has() only tests and raises nothing.
 */
#include "GlyphsQml.h"

#include <QJSEngine>

#include "AppFonts.h"
#include "GlyphTable.h"

namespace quillmet {
namespace {

const GlyphEntry* lookUp(const QObject* owner, const QString& name) {
    // The view passed to find() points into this buffer, so it needs a name of its own; the entry
    // returned lies in the static table and outlives it.
    const QByteArray utf8 = name.toUtf8();
    const GlyphEntry* entry =
        GlyphTable::find(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    if (!entry) {
        if (QJSEngine* engine = qjsEngine(owner)) {
            engine->throwError(QJSValue::ReferenceError, QStringLiteral("Unknown symbol name: ") + name);
        }
    }
    return entry;
}

} // namespace

QString GlyphsQml::family() const {
    return AppFonts::symbolFamily();
}

bool GlyphsQml::has(const QString& name) const {
    const QByteArray utf8 = name.toUtf8();
    return GlyphTable::find(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))) != nullptr;
}

QString GlyphsQml::text(const QString& name) const {
    const GlyphEntry* entry = lookUp(this, name);
    return entry ? GlyphTable::text(entry->codepoint) : QString();
}

QString GlyphsQml::mark(const QString& name) const {
    const GlyphEntry* entry = lookUp(this, name);
    // "checkmark" has mark 0 and gives an empty string without an error.
    return entry && entry->mark ? GlyphTable::text(entry->mark) : QString();
}

} // namespace quillmet
