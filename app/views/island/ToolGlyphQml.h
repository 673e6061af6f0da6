#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// ToolGlyph for QML: ToolGlyphs.symbol("Bash") is "terminal.fill".
class ToolGlyphQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToolGlyphs)
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QString symbol(const QString& tool) const;
};

} // namespace quillmet
