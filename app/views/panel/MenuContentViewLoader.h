#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// How the panel places the views it is made of: each by its file in the views
// module, handed the stores that it declares. A view that is not part of the
// module leaves its place empty instead of failing the panel.
class MenuContentViewLoader : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PanelLoader)
    QML_SINGLETON
public:
    using QObject::QObject;

    // The module's URL of `file` ("AgentsTab.qml"), or an empty URL when the
    // module has no such file.
    Q_INVOKABLE QUrl available(const QString& file) const;
    // Sets on `item` each of `values` that it has as a property; the others
    // are left out (a view reads only the stores it needs).
    Q_INVOKABLE void assign(QObject* item, const QVariantMap& values) const;
};

} // namespace quillmet
