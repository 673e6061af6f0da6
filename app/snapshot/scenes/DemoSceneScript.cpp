#include "DemoSceneScript.h"

#include "AppFonts.h"
#include "DemoClock.h"
#include "DemoScene.h"
#include "StatusBarController.h"

#include <vector>

namespace quillmet {

// A plain call without a notify signal, so a QML binding on it does not run again by itself as
// time passes.
double DemoSceneScript::filmTime() const {
    return DemoClock::filmTime();
}

double DemoSceneScript::criticalZoom(double t) const {
    return CriticalScript::zoom(t);
}

double DemoSceneScript::criticalBlur(double t) const {
    return CriticalScript::blur(t);
}

bool DemoSceneScript::terminalAllowed(double t, bool pendingEmpty) const {
    return DemoDesktop::terminalAllowed(t, pendingEmpty);
}

QVariantMap DemoSceneScript::layout(const QString& kind) const {
    const auto parsed = DemoDesktop::kind(kind.toStdString());
    const auto layout = DemoDesktop::layout(parsed.value_or(DemoDesktop::Kind::permission));
    QString application;
    switch (layout.application) {
    case DemoDesktop::Application::island:
        application = QStringLiteral("island");
        break;
    case DemoDesktop::Application::panel:
        application = QStringLiteral("panel");
        break;
    case DemoDesktop::Application::awayOverlay:
        application = QStringLiteral("away");
        break;
    }
    return {
        {QStringLiteral("width"), layout.width},
        {QStringLiteral("height"), layout.height},
        {QStringLiteral("terminal"), layout.terminal},
        {QStringLiteral("working"), layout.workingScript},
        {QStringLiteral("terminalWidth"), layout.terminalWidth},
        {QStringLiteral("terminalHeight"), layout.terminalHeight},
        {QStringLiteral("terminalX"), layout.terminalOffset.x},
        {QStringLiteral("terminalY"), layout.terminalOffset.y},
        {QStringLiteral("blurred"), layout.terminalBlurred},
        {QStringLiteral("zoomed"), layout.zoomed},
        {QStringLiteral("highlighted"), layout.highlighted},
        {QStringLiteral("application"), application},
        {QStringLiteral("cursor"), layout.cursor},
        {QStringLiteral("panelTop"), DemoDesktop::panelTop},
        {QStringLiteral("panelRight"), DemoDesktop::panelRight},
        // The scene below its menu bar is the panel's screen: it is bounded by
        // it as on a desktop, and scrolls what does not fit.
        {QStringLiteral("panelMaximumHeight"),
         StatusBarController::maximumHeight(
             QRectF(0, DemoDesktop::panelTop, layout.width, layout.height - DemoDesktop::panelTop))},
    };
}

QString DemoSceneScript::menuBarApp() const {
    // The length is passed along, so the conversion does not rely on a terminating zero.
    return QString::fromUtf8(DemoDesktop::menuBarApp.data(),
                             static_cast<qsizetype>(DemoDesktop::menuBarApp.size()));
}

QStringList DemoSceneScript::menuBarMenus() const {
    QStringList menus;
    for (const auto& menu : DemoDesktop::menuBarMenus())
        menus.push_back(QString::fromStdString(menu));
    return menus;
}

QString DemoSceneScript::menuBarClock() const {
    return QString::fromUtf8(MockMenuBar::clock.data(), static_cast<qsizetype>(MockMenuBar::clock.size()));
}

QFont DemoSceneScript::font(const QString& family, double size, int weight) const {
    // A name other than "mono" or "digits" gets the sans face.
    QFont font(family == QLatin1String("mono")     ? AppFonts::monoFamily()
               : family == QLatin1String("digits") ? AppFonts::digitsFamily()
                                                   : AppFonts::sansFamily());
    font.setPointSizeF(AppFonts::pointSizeForPixels(size));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QPointF DemoSceneScript::cursorCenter(double t, QPointF press) const {
    const ScenePoint point = DemoCursor::center(t, {press.x(), press.y()});
    return {point.x, point.y};
}

QPointF DemoSceneScript::defaultPress() const {
    return {DemoCursor::pressPoint.x, DemoCursor::pressPoint.y};
}

QVariant DemoSceneScript::allowButtonCentre(QQuickItem* island, QQuickItem* scene) const {
    if (!island || !scene) return {};
    QQuickItem* button = nullptr;
    // Depth first, ending at the first match. The last child pushed is looked at first, so of two
    // matching siblings the later one wins.
    std::vector<QQuickItem*> stack{island};
    while (!stack.empty() && !button) {
        QQuickItem* item = stack.back();
        stack.pop_back();
        // isVisible also takes the ancestors into account, so a button inside a hidden parent is
        // passed over.
        if (item->objectName() == QLatin1String("allowButton") && item->isVisible() && item->width() > 0 &&
            item->height() > 0)
            button = item;
        for (QQuickItem* child : item->childItems())
            stack.push_back(child);
    }
    if (!button) return {};
    // For a button of 80 × 30 this maps its own point (40, 15), through whatever moves or scales
    // it, into the scene.
    return button->mapToItem(scene, QPointF(button->width() / 2, button->height() / 2));
}

double DemoSceneScript::cursorScale(double t) const {
    return DemoCursor::scale(t);
}

double DemoSceneScript::cursorOpacity(double t) const {
    return DemoCursor::opacity(t);
}

} // namespace quillmet
