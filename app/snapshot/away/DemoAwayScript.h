#pragma once

#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// The away film's functions of film time for QML: camera, windows, banner,
// pointer, caption and the three fake applications.
class DemoAwayScript : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit DemoAwayScript(QObject* parent = nullptr) : QObject(parent) {}

    // {zoom, anchorX, anchorY}.
    Q_INVOKABLE QVariantMap camera(double t) const;
    // Back to front: [{app, opacity, scale}].
    Q_INVOKABLE QVariantList apps(double t) const;
    Q_INVOKABLE double banner(double t) const;
    Q_INVOKABLE double bannerShift(double b) const;
    Q_INVOKABLE double bannerOpacity(double b) const;
    Q_INVOKABLE double cursorOpacity(double t) const;
    Q_INVOKABLE int frontApp(double t) const;
    Q_INVOKABLE QString appName(int app) const;
    Q_INVOKABLE QStringList appMenus(int app) const;
    Q_INVOKABLE QString appTitle(int app) const;
    Q_INVOKABLE QString captionSymbol(int app) const;
    Q_INVOKABLE QString captionText(int app) const;
    // The pointer's centre at `t` on its way to `press`, the point it presses.
    Q_INVOKABLE QPointF cursorCenter(double t, QPointF press) const;
    // Where the pointer presses when the Allow button is not on screen.
    Q_INVOKABLE QPointF defaultPress() const;
    Q_INVOKABLE double cursorScale(double t) const;

    // The video player.
    Q_INVOKABLE QVariantList ridges(double t) const; // [{phase, waves, amplitude, base}]
    Q_INVOKABLE QPointF sunOffset(double t) const;
    Q_INVOKABLE double playerProgress(double t) const;
    Q_INVOKABLE QString playerElapsed(double t) const;

    // The chat: [{id, name, initial, color, text, opacity}] whose time has come.
    Q_INVOKABLE QVariantList messages(double t) const;
    Q_INVOKABLE bool typingVisible(double t) const;
    Q_INVOKABLE QStringList channels() const;

    // The game.
    Q_INVOKABLE QVariantList stars(double t) const;     // [{x, y, opacity}]
    Q_INVOKABLE QVariantList buildings(double t) const; // [{x, height}]
    Q_INVOKABLE QVariantList obstacles(double t) const; // [x]
    Q_INVOKABLE QVariantMap runner(double t) const;     // {x, y, jump, rotation}
    Q_INVOKABLE QString score(double t) const;
};

} // namespace quillmet
