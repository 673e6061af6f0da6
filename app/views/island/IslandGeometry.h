#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// What the island view knows of the screen it hangs from: whether it has a
// camera housing and how tall it is. Only the island controller writes it, on
// every placement; snapshot mode builds its own and leaves it at false and 0.
class IslandGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasNotch READ hasNotch WRITE setHasNotch NOTIFY changed)
    Q_PROPERTY(double notchHeight READ notchHeight WRITE setNotchHeight NOTIFY changed)
public:
    explicit IslandGeometry(QObject* parent = nullptr) : QObject(parent) {}
    IslandGeometry(bool hasNotch, double notchHeight, QObject* parent = nullptr)
        : QObject(parent), hasNotch_(hasNotch), notchHeight_(notchHeight) {}

    bool hasNotch() const { return hasNotch_; }
    // Published on every write, changed or not: each placement republishes.
    void setHasNotch(bool hasNotch);
    double notchHeight() const { return notchHeight_; }
    void setNotchHeight(double height);

signals:
    void changed();

private:
    bool hasNotch_ = false;
    double notchHeight_ = 0;
};

} // namespace quillmet
