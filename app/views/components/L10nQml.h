/*
 * Declares the QML singleton through which views read the language. Its properties are constant,
 * with no change signal, so a binding would not follow a language changed later.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// The language choice for QML: L10n.tr("French", "English").
class L10nQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(bool english READ english CONSTANT)
    Q_PROPERTY(QString locale READ locale CONSTANT)
public:
    using QObject::QObject;

    bool english() const;
    QString locale() const;
    Q_INVOKABLE QString tr(const QString& french, const QString& english) const;
};

} // namespace quillmet
