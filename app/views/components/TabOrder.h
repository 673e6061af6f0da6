#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// Tab goes from item to item in the order of their parent's children, which
// is the order they were made in, not the order a list shows them in once its
// rows have moved. `TabOrder.follow(items)` puts siblings back in the given
// order among their parent's children (and so in the Tab chain); items of
// another parent, or none, are skipped.
class TabOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static void follow(const QVariantList& items);
};

} // namespace quillmet
