#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// The journal's drawing numbers for QML: the check mark's outline, the
// spinner's turn and the action bullets' delays.
class JournalGeometry : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(JournalGeometry)
    QML_SINGLETON
public:
    using QObject::QObject;

    // The trimmed check mark as a list of points, for a PathPolyline.
    Q_INVOKABLE QVariantList checkPath(double width, double height, double fraction) const;
    // The spinner's rotation now, in degrees.
    Q_INVOKABLE double spinnerAngle() const;
    Q_INVOKABLE int bulletDelay(int order) const;
};

} // namespace quillmet
