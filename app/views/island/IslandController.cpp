#include "IslandController.h"

#include "Error.h"
#include "HeapTrim.h"
#include "IslandGeometry.h"
#include "IslandInputShape.h"
#include "IslandModel.h"
#include "IslandShape.h"
#include "L10n.h"
#include "TerminalFocus.h"
#include "ViewsModule.h"
#include "WindowShape.h"

#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>

namespace quillmet {

IslandController::Environment IslandController::Environment::standard(const SessionStore& store) {
    Environment environment;
    environment.clock = store.environment().clock;
    environment.defaults = store.environment().defaults;
    environment.screen = &IslandController::mainScreen;
    environment.focusTerminal = [](const AgentSession& session) { TerminalFocus::focus(session); };
    return environment;
}

IslandController::IslandController(SessionStore& store, UsageStore& usage, QObject* parent)
    : IslandController(store, usage, Environment::standard(store), parent) {}

IslandController::IslandController(SessionStore& store, UsageStore& usage, Environment environment,
                                   QObject* parent)
    : QObject(parent), store_(&store), usage_(&usage), environment_(std::move(environment)),
      engine_(std::make_unique<QQmlEngine>()), geometry_(std::make_unique<IslandGeometry>(false, 0)) {
    model_ = std::make_unique<IslandModel>(
        store, usage, IslandModel::Environment{environment_.clock, environment_.focusTerminal});

    // A borderless window outside the window manager's care: it is placed where
    // we put it, on every desktop, never in the task bar, and never given the
    // keyboard focus, so the user's work keeps it.
    panel_ = std::make_unique<QQuickWindow>();
    panel_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                     Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    ViewsModule::prepare(*panel_);
    panel_->setGeometry(QRect(0, 0, width, height));
    panel_->setTitle(QStringLiteral("Quillmet"));

    ViewsModule::prepare(*engine_);
    QQmlComponent component(engine_.get());
    component.setData("import QtQuick\nimport Quillmet.Views\nIslandView {}\n",
                      QUrl(QStringLiteral("qrc:/quillmet/IslandHost.qml")));
    if (!component.isReady())
        throw Error(std::string(quillmet::tr("L’île n’a pas pu être chargée : ",
                                             "The island could not be loaded: ")) +
                    component.errorString().toStdString());
    QObject* root = component.createWithInitialProperties(
        {{QStringLiteral("store"), QVariant::fromValue(model_.get())},
         {QStringLiteral("geometry"), QVariant::fromValue(geometry_.get())}});
    view_ = qobject_cast<QQuickItem*>(root);
    if (!view_) {
        delete root;
        throw Error(std::string(quillmet::tr("L’île n’a pas pu être chargée : ",
                                             "The island could not be loaded: ")) +
                    component.errorString().toStdString());
    }
    view_->setParent(panel_->contentItem());
    view_->setParentItem(panel_->contentItem());
    panel_->create();

    const QMetaObject* meta = view_->metaObject();
    const QMetaProperty shape = meta->property(meta->indexOfProperty("visibleShape"));
    const QMetaMethod apply = metaObject()->method(metaObject()->indexOfMethod("applyInputRegion()"));
    if (shape.hasNotifySignal()) connect(view_, shape.notifySignal(), this, apply);
    connect(geometry_.get(), &IslandGeometry::changed, this, &IslandController::applyInputRegion);

    position();

    // Critical alerts stay longer when they offer brake choices.
    QPointer<SessionStore> weakStore(&store);
    usage.setOffersChoice([weakStore](const quillmet::UsageAlert& alert) {
        return alert.kind == quillmet::UsageAlert::Kind::critical && weakStore &&
               !weakStore->workingSessions(alert.provider).empty();
    });

    for (auto signal : {&SessionStore::pendingChanged, &SessionStore::lastDecisionChanged,
                        &SessionStore::lastChoiceChanged})
        connect(&store, signal, this, &IslandController::scheduleUpdate);
    connect(&usage, &UsageStore::alertsChanged, this, &IslandController::scheduleUpdate);
    watchScreens();
    // The current state once, as soon as the caller is done.
    scheduleUpdate();
    applyInputRegion();
}

IslandController::~IslandController() {
    hideWork_.reset();
    releaseWork_.reset();
    if (usage_) usage_->setOffersChoice(nullptr);
}

IslandPlacement IslandController::placement(const IslandScreen& screen) {
    IslandPlacement placement;
    placement.hasNotch = screen.topInset > 0;
    placement.notchHeight = placement.hasNotch ? screen.topInset : 0;
    placement.level = placement.hasNotch ? 26 : 25;
    // Flush from the screen's top edge over a housing; else just under the desktop's top panel.
    const double top = placement.hasNotch ? screen.frame.top() : screen.visibleFrame.top() + 6;
    // std::round takes halves away from zero.
    const double x = std::round(screen.frame.center().x() - width / 2.0);
    placement.frame = QRect(static_cast<int>(x), static_cast<int>(std::round(top)), width, height);
    return placement;
}

std::optional<IslandScreen> IslandController::mainScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().first();
    if (!screen || screen->geometry().isEmpty()) return std::nullopt;
    return IslandScreen{QRectF(screen->geometry()), QRectF(screen->availableGeometry()), 0};
}

bool IslandController::enabled() const {
    return environment_.defaults->boolValue(enabledKey, true);
}

void IslandController::screenParametersChanged() {
    position();
}

void IslandController::watchScreens() {
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &IslandController::screenParametersChanged);
        connect(screen, &QScreen::availableGeometryChanged, this, &IslandController::screenParametersChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    auto* application = qGuiApp;
    if (!application) return;
    connect(application, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        position();
    });
    connect(application, &QGuiApplication::screenRemoved, this, &IslandController::screenParametersChanged);
    connect(application, &QGuiApplication::primaryScreenChanged, this,
            &IslandController::screenParametersChanged);
}

void IslandController::position() {
    const std::optional<IslandScreen> screen = environment_.screen ? environment_.screen() : std::nullopt;
    if (!screen) return;
    const IslandPlacement placed = placement(*screen);
    // Both written every time, which republishes them to the view.
    geometry_->setHasNotch(placed.hasNotch);
    geometry_->setNotchHeight(placed.notchHeight);
    // There are no window levels here: the window stays above the others at
    // both; the level is kept for what reads it.
    level_ = placed.level;
    panel_->setGeometry(placed.frame);
}

void IslandController::scheduleUpdate() {
    // On a later turn, never inside the store setter that caused it; several
    // changes in one turn make one update.
    if (updateQueued_) return;
    updateQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            updateQueued_ = false;
            update(hasSomethingToShow());
        },
        Qt::QueuedConnection);
}

bool IslandController::hasSomethingToShow() const {
    if (!store_ || !usage_) return false;
    return !store_->pending().empty() || store_->lastDecision().has_value() || !usage_->alerts().empty() ||
           store_->lastChoice().has_value();
}

void IslandController::update(bool visible) {
    if (visible && enabled()) {
        hideWork_.reset();
        if (!panel_->isVisible()) {
            look_ = WindowShape::current();
            releaseWork_.reset();
            // Kept while on screen and through short absences.
            panel_->setPersistentGraphics(true);
            panel_->setPersistentSceneGraph(true);
            panel_->show();
            panel_->raise();
            applyInputRegion();
        }
        return;
    }
    if (!panel_->isVisible()) return;
    hideWork_ = environment_.clock->schedule(Clock::seconds(hideDelay), Clock::Kind::monotonic, [this] {
        auto done = std::move(hideWork_);
        panel_->hide();
        releaseWork_ =
            environment_.clock->schedule(Clock::seconds(releaseDelay), Clock::Kind::monotonic, [this] {
                auto done = std::move(releaseWork_);
                releaseGraphics();
            });
    });
}

void IslandController::releaseGraphics() {
    // Only ever scheduled while off screen, and called off by the next showing.
    // The island's own graphics context costs tens of megabytes with a
    // software renderer; the next showing builds it again.
    panel_->setPersistentGraphics(false);
    panel_->setPersistentSceneGraph(false);
    panel_->releaseResources();
    engine_->collectGarbage();
    HeapTrim::trimNow();
}

void IslandController::applyInputRegion() {
    if (!view_) return;
    const QRectF shape = view_->property("visibleShape").toRectF();
    inputRegion_ = shape.isEmpty() ? QRegion() : IslandShape{geometry_->hasNotch(), 0}.region(shape);
    if (panel_->handle()) IslandInputShape::apply(*panel_, inputRegion_);
    // Without an X11 compositor the window is cut to the island's outline too
    // (elsewhere the window mask is the input shape's and stays so).
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        WindowShape::apply(*panel_, look_, inputRegion_);
}

} // namespace quillmet
