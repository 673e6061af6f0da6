#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// The symbol table for QML; the Glyph item uses it. An unknown name raises a
// QML error instead of drawing nothing.
class GlyphsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Glyphs)
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
public:
    using QObject::QObject;

    QString family() const;
    Q_INVOKABLE bool has(const QString& name) const;
    // The whole symbol in one colour.
    Q_INVOKABLE QString text(const QString& name) const;
    // The mark of a two-colour "….circle.fill" symbol; empty for the others.
    Q_INVOKABLE QString mark(const QString& name) const;
};

} // namespace quillmet
