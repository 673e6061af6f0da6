#include "ViewsModule.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickGraphicsConfiguration>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <memory>

#include "AccessibilityQml.h"
#include "AppFonts.h"
#include "ThemeQml.h"

namespace quillmet {
namespace {

template <typename T> T* singleton(QQmlEngine& engine, const char* name) {
    const int id = qmlTypeId("Quillmet.Views", 1, 0, name);
    return id < 0 ? nullptr : engine.singletonInstance<T*>(id);
}

} // namespace

void ViewsModule::prepare(QQuickWindow& window) {
    // Drawn over what lies behind (or, cut to its tiles, over their colour).
    // The views are flat 2D and clip only to upright rectangles: the same
    // pixels come out without a depth or stencil buffer, and a software
    // renderer then neither tests depth for every pixel nor clears those
    // buffers for every frame.
    QSurfaceFormat format = window.format();
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    window.setFormat(format);
    window.setColor(Qt::transparent);
    // A configuration of its own, not a copy of the window's: Qt 6.4 leaks
    // the copy's detached settings.
    QQuickGraphicsConfiguration configuration;
    configuration.setDepthBufferFor2D(false);
    window.setGraphicsConfiguration(configuration);
}

void ViewsModule::prepare(QQmlEngine& engine) {
    AppFonts::load();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Import the module once, so its singletons can be reached from C++ before
    // the first view is loaded.
    QQmlComponent importer(&engine);
    importer.setData("import QtQml\nimport Quillmet.Views\nQtObject {}\n",
                     QUrl(QStringLiteral("qrc:/qt/qml/Quillmet/Views/Import.qml")));
    std::unique_ptr<QObject> loaded(importer.create());
    if (!loaded) qWarning("views module: %s", qPrintable(importer.errorString()));
}

void ViewsModule::setAccessibilitySettings(QQmlEngine& engine, AccessibilitySettings* settings) {
    if (auto* accessibility = singleton<AccessibilityQml>(engine, "Accessibility"))
        accessibility->setSettings(settings);
}

ThemeQml* ViewsModule::theme(QQmlEngine& engine) {
    return singleton<ThemeQml>(engine, "Theme");
}

} // namespace quillmet
