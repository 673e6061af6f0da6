#include "QuickScene.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlError>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include "ViewsModule.h"

namespace quillmet::test {

QuickScene::QuickScene() : engine_(std::make_unique<QQmlEngine>()) {
    ViewsModule::prepare(*engine_);
    ViewsModule::setAccessibilitySettings(*engine_, &accessibility_);
    // The engine is also the context object, so the connection ends with it. The lambda holds
    // this, so the scene must stay at its address.
    QObject::connect(engine_.get(), &QQmlEngine::warnings, engine_.get(),
                     [this](const QList<QQmlError>& warnings) {
                         for (const QQmlError& warning : warnings)
                             errors << warning.toString();
                     });
}

QuickScene::~QuickScene() {
    // The root goes before the window that shows it, and the engine last, since both depend on it.
    root_.reset();
    window_.reset();
    engine_.reset();
}

QQuickItem* QuickScene::load(const QByteArray& qml, QSize size, const QColor& background) {
    QQmlComponent component(engine_.get());
    component.setData(qml, QUrl(QStringLiteral("file:///scene/Scene.qml")));
    root_.reset(component.create());
    for (const QQmlError& error : component.errors())
        errors << error.toString();
    auto* item = qobject_cast<QQuickItem*>(root_.get());
    // A document whose root is not an item gets no new window.
    if (!item) return nullptr;

    window_ = std::make_unique<QQuickWindow>();
    window_->setColor(background);
    window_->resize(size);
    // Sets the visual parent only; root_ still owns the item.
    item->setParentItem(window_->contentItem());
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) errors << QStringLiteral("the window was never shown");
    QTest::qWait(50);
    return item;
}

QImage QuickScene::grab() {
    QTest::qWait(30);
    return window_ ? window_->grabWindow() : QImage();
}

QString QuickScene::save(const QImage& image, const QString& name) const {
    QDir().mkpath(QStringLiteral(QUILLMET_RENDER_DIR));
    const QString path = QStringLiteral(QUILLMET_RENDER_DIR "/") + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

namespace {

// Items made by a Repeater are only children in the visual tree.
QQuickItem* findItem(QQuickItem* item, const QString& objectName) {
    if (!item) return nullptr;
    // Hidden items are found too, so tests can check that something is not visible.
    if (item->objectName() == objectName) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, objectName)) return found;
    }
    return nullptr;
}

} // namespace

QQuickItem* QuickScene::find(const QString& objectName) const {
    return findItem(qobject_cast<QQuickItem*>(root_.get()), objectName);
}

PopupWindow* QuickScene::popup(PopupWindow::Kind kind, int ms) const {
    PopupWindow* found = nullptr;
    QTest::qWaitFor(
        [&] {
            if (window_) {
                for (PopupWindow* popup : PopupWindow::shownFor(*window_)) {
                    if (popup->kind() == kind && popup->isExposed()) found = popup;
                }
            }
            return found != nullptr;
        },
        ms);
    return found;
}

QQuickItem* QuickScene::findBelow(QQuickItem* from, const QString& objectName) {
    if (!from) return nullptr;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, objectName)) return found;
    }
    return nullptr;
}

bool differs(QRgb pixel, QRgb color, int tolerance) {
    // One channel is enough and alpha is ignored. With a tolerance of 8, 100 against 108 still
    // matches and 109 differs.
    return std::abs(qRed(pixel) - qRed(color)) > tolerance ||
           std::abs(qGreen(pixel) - qGreen(color)) > tolerance ||
           std::abs(qBlue(pixel) - qBlue(color)) > tolerance;
}

} // namespace quillmet::test
