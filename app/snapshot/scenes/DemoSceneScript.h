#pragma once

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// The desktop scenes' functions of film time for QML: the views draw what
// these give, nothing of their own.
class DemoSceneScript : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit DemoSceneScript(QObject* parent = nullptr) : QObject(parent) {}

    // Film seconds now, from the film clock.
    Q_INVOKABLE double filmTime() const;

    Q_INVOKABLE double criticalZoom(double t) const;
    Q_INVOKABLE double criticalBlur(double t) const;
    Q_INVOKABLE bool terminalAllowed(double t, bool pendingEmpty) const;

    // The scene's layers for a kind name ("permission", …): width, height,
    // terminal, working, terminalWidth, terminalHeight, terminalX, terminalY,
    // blurred, zoomed, highlighted, application ("island", "panel", "away"), cursor,
    // and the panel's place: panelTop, panelRight, panelMaximumHeight.
    Q_INVOKABLE QVariantMap layout(const QString& kind) const;

    Q_INVOKABLE QString menuBarApp() const;
    Q_INVOKABLE QStringList menuBarMenus() const;
    Q_INVOKABLE QString menuBarClock() const;

    // The scenes' fonts at a size in points: "sans", "mono" or "digits".
    Q_INVOKABLE QFont font(const QString& family, double size, int weight = QFont::Normal) const;

    // The pointer's centre at `t` on its way to `press`, the point it presses.
    Q_INVOKABLE QPointF cursorCenter(double t, QPointF press) const;
    // Where the pointer presses when the Allow button is not on screen.
    Q_INVOKABLE QPointF defaultPress() const;
    // The centre of the Allow button shown below `island`, in `scene`'s
    // coordinates; null while no such button is drawn. The pointers press
    // there, wherever the island's layout puts the button.
    Q_INVOKABLE QVariant allowButtonCentre(QQuickItem* island, QQuickItem* scene) const;
    Q_INVOKABLE double cursorScale(double t) const;
    Q_INVOKABLE double cursorOpacity(double t) const;
};

} // namespace quillmet
