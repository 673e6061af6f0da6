#pragma once

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

#include "FixedAccessibilitySettings.h"
#include "PopupWindow.h"

namespace quillmet::test {

// One QML scene in a window of its own, drawn by Qt Quick's OpenGL scene graph,
// with the views module, fixed accessibility settings and every QML warning kept.
class QuickScene {
public:
    QuickScene();
    ~QuickScene();

    // Loads `qml` (a document importing QtQuick and Quillmet.Views) into a window of
    // `size` filled with `background`, shows it and waits until it is drawn. Nothing
    // is returned when the document does not load (see errors).
    QQuickItem* load(const QByteArray& qml, QSize size, const QColor& background = Qt::black);

    // The window as drawn now, at its device pixel ratio.
    QImage grab();
    // Writes `image` to the render folder of the build tree; returns the path.
    QString save(const QImage& image, const QString& name) const;

    QQuickItem* find(const QString& objectName) const;
    // A shown tooltip or menu of `kind` hanging from the scene's window, once
    // it has come (within `ms`); none when none came.
    PopupWindow* popup(PopupWindow::Kind kind, int ms = 2000) const;
    // The first item below `from` (not `from` itself) with that object name.
    static QQuickItem* findBelow(QQuickItem* from, const QString& objectName);

    QQmlEngine& engine() { return *engine_; }
    FixedAccessibilitySettings& accessibility() { return accessibility_; }
    // QML warnings and load errors, in the order they came.
    QStringList errors;

private:
    FixedAccessibilitySettings accessibility_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QObject> root_;
};

// Pixels whose colour differs from `color` by more than `tolerance` per channel.
bool differs(QRgb pixel, QRgb color, int tolerance = 8);

} // namespace quillmet::test
