/*
 * Puts an icon in the system tray and hangs a QML panel from it. Signals from the session store
 * are folded into one queued redraw of icon and tooltip. A click stores the icon's position in
 * anchor_ and toggles the panel; opening then refreshes the model's data, loads the view if
 * needed, places the window and shows it, in that order. Placement reads anchor_ again whenever
 * the panel changes size, and falls back to the primary screen's top right corner while it is
 * empty.
 */
#include "StatusBarController.h"

#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QQmlEngine>
#include <QQmlError>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AppModel.h"
#include "MenuBarIcon.h"
#include "PanelWindow.h"
#include "PortalAccessibilitySettings.h"
#include "SessionStore.h"
#include "UsageStore.h"
#include "ViewsModule.h"

namespace quillmet {
namespace {

const QUrl panelSource(QStringLiteral("qrc:/qt/qml/Quillmet/Views/MenuContentView.qml"));

// Halves go away from zero: 10.5 gives 11 and -10.5 gives -11.
int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

QRectF visibleFrame(const QPointF& point) {
    QScreen* screen = QGuiApplication::screenAt(point.toPoint());
    // A point in a gap between screens belongs to none, so the primary screen stands in; with no
    // screen at all the result is an empty rectangle.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? QRectF(screen->availableGeometry()) : QRectF();
}

} // namespace

// MARK: - Placement and drawing

QPoint StatusBarController::panelOrigin(const QRectF& anchor, const QRectF& visible, const QSizeF& panel) {
    const double w = panel.width();
    const double h = panel.height();
    // Centred on the anchor, then pushed back inside the screen. With an anchor centred at 1892, a
    // panel 360 wide and a screen from 0 to 1920, x starts at 1712 and ends at 1560 less the
    // margin. The right edge is applied last, so it wins when the panel is too wide for both.
    double x = anchor.center().x() - w / 2;
    x = std::max(x, visible.left() + screenMargin);
    x = std::min(x, visible.left() + visible.width() - w - screenMargin);
    // A tray at the bottom of the screen: the panel rises above it instead.
    const bool above = !visible.isEmpty() && anchor.center().y() > visible.center().y();
    // The panel covers the anchor's edge by `overlap` on either side, so no gap shows between
    // them. When it rises above the anchor, its top stops at the top of the visible area.
    const double y = above ? std::max(anchor.top() + overlap - h, visible.top())
                           : anchor.top() + anchor.height() - overlap;
    return {rounded(x), rounded(y)};
}

QPoint StatusBarController::topRightOrigin(const QRectF& visible, const QSizeF& panel) {
    return {rounded(visible.left() + visible.width() - panel.width() - screenMargin),
            rounded(visible.top() + screenMargin)};
}

std::vector<AgentState> StatusBarController::iconStates(const std::vector<AgentSession>& ordered) {
    std::vector<AgentState> states;
    // The caller's order decides which four sessions are drawn; fewer sessions give a shorter
    // list.
    for (size_t i = 0; i < ordered.size() && i < 4; ++i)
        states.push_back(ordered[i].state);
    return states;
}

QString StatusBarController::tooltip(int waitingCount) {
    if (waitingCount <= 0) return QStringLiteral("Quillmet");
    return QStringLiteral("Quillmet \u00B7 %1 en attente").arg(waitingCount);
}

QString StatusBarController::badge(int waitingCount) {
    if (waitingCount <= 0) return {};
    // Keeps the text to three characters at most: 99 stays "99", 100 becomes "99+".
    if (waitingCount > 99) return QStringLiteral("99+");
    return QString::number(waitingCount);
}

QImage StatusBarController::iconImage(const std::vector<AgentState>& states, bool hasSessions,
                                      int waitingCount, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Scales the icon's own units to pixels, so the tile and the glyph keep their proportions at
    // any size.
    const double k = pixels / MenuBarIcon::side;

    // The tile under the glyph's frame (1.5, 2.5, 15, 13), a little wider than its stroke.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(28, 28, 30, 235));
    painter.drawRoundedRect(QRectF(0.8 * k, 1.8 * k, 16.4 * k, 14.4 * k), 4.2 * k, 4.2 * k);
    MenuBarIcon::paint(painter, QRectF(0, 0, pixels, pixels), states, hasSessions, Qt::white);

    const QString count = badge(waitingCount);
    if (!count.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setBold(true);
        // Longer counts get smaller digits: at 22 px, "5" is set at 11 px and "12" at 9. The floor
        // of 7 takes over at small sizes, such as 12 px, where two digits would come to 5.
        font.setPixelSize(std::max(7, rounded(pixels * (count.size() > 1 ? 0.42 : 0.5))));
        painter.setFont(font);
        const double height = pixels * 0.58;
        // Never narrower than it is high, so a single digit sits in a circle and longer counts
        // stretch it into a pill.
        const double width = std::max(height, painter.fontMetrics().horizontalAdvance(count) + pixels * 0.22);
        const QRectF pill(pixels - width, 0, width, height);
        // The outline has the tile's colour and cuts the pill off from the glyph beneath it; 44 px
        // gives a 2 px line.
        painter.setPen(QPen(QColor(28, 28, 30), std::max(1.0, pixels / 22.0)));
        painter.setBrush(QColor(255, 159, 10)); // the waiting state's orange
        painter.drawRoundedRect(pill, height / 2, height / 2);
        painter.setPen(QColor(28, 28, 30));
        painter.drawText(pill, Qt::AlignCenter, count);
    }
    return image;
}

QIcon StatusBarController::icon(const std::vector<AgentState>& states, bool hasSessions, int waitingCount) {
    QIcon icon;
    // Drawn afresh at each size rather than scaled from one image, which keeps the strokes and
    // digits sharp.
    for (int size : iconSizes)
        icon.addPixmap(QPixmap::fromImage(iconImage(states, hasSessions, waitingCount, size)));
    return icon;
}

// MARK: - Controller

StatusBarController::StatusBarController(AppModel& model, QObject* parent)
    : QObject(parent), model_(&model), accessibility_(std::make_unique<PortalAccessibilitySettings>()),
      engine_(std::make_unique<QQmlEngine>()), statusItem_(std::make_unique<QSystemTrayIcon>()) {
    ViewsModule::prepare(*engine_);
    // The QML views and openPanel() thus read the same reduce-motion setting.
    ViewsModule::setAccessibilitySettings(*engine_, accessibility_.get());

    panel_ = std::make_unique<PanelWindow>(engine_.get());
    // Handed over before loadPanel() sets the source, so the view has its objects from the moment
    // it is created.
    panel_->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
                                  {QStringLiteral("store"), QVariant::fromValue<QObject*>(&model.store())},
                                  {QStringLiteral("usage"), QVariant::fromValue<QObject*>(&model.usage())}});
    connect(panel_.get(), &PanelWindow::closeRequested, this, [this] {
        // An inactive panel asking to close has lost the focus, perhaps to a click on the tray
        // icon itself. The time is noted so that togglePanel() can recognise that click.
        if (!panel_->isActive()) closedOnFocusLoss_.start();
        closePanel();
    });
    // The panel follows its content's size; it stays hung where it was.
    connect(panel_.get(), &QWindow::widthChanged, this, [this] { positionPanel(); });
    connect(panel_.get(), &QWindow::heightChanged, this, [this] { positionPanel(); });

    connect(statusItem_.get(), &QSystemTrayIcon::activated, this, &StatusBarController::activated);
    SessionStore& store = model.store();
    connect(&store, &SessionStore::sessionsChanged, this, &StatusBarController::scheduleUpdate);
    connect(&store, &SessionStore::waitingCountChanged, this, &StatusBarController::scheduleUpdate);
    // Called directly, not queued: the tray icon needs an image before it is shown.
    updateButton();
    statusItem_->show();

    // Without a tray the panel is the only way in: it opens at once.
    if (!hasTray()) openPanel();
}

StatusBarController::~StatusBarController() {
    // The window goes before the engine that built its view.
    panel_.reset();
}

bool StatusBarController::hasTray() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusBarController::activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) return; // its first click already toggled
    const QRect geometry = statusItem_->geometry();
    // Trays that report no position: the panel hangs from the pointer.
    anchor_ =
        geometry.isValid() && !geometry.isEmpty() ? QRectF(geometry) : QRectF(QCursor::pos(), QSizeF(0, 0));
    togglePanel();
}

void StatusBarController::togglePanel() {
    if (panel_->isVisible()) {
        closePanel();
        return;
    }
    // The click that took the focus has already closed the panel, and without this test it would
    // open it again at once. isValid() comes first because elapsed() means nothing on a timer that
    // was not started.
    if (closedOnFocusLoss_.isValid() && closedOnFocusLoss_.elapsed() < reopenGuardMs) return;
    openPanel();
}

void StatusBarController::openPanel() {
    if (model_) {
        SessionStore& store = model_->store();
        // Read again at each opening, so the panel shows the hooks' present state.
        store.setHooksInstalled(model_->installer().isInstalled());
        store.setCodexHooksInstalled(model_->codexInstaller().isInstalled());
        // Unforced, so opening the panel repeatedly fetches each provider at most once per 60 s;
        // the call does not wait for results.
        model_->usage().refresh(false);
    }
    closedOnFocusLoss_.invalidate();
    // The view is loaded before placement, which depends on the panel's size, and placed before it
    // opens, so it does not appear elsewhere and jump.
    loadPanel();
    positionPanel();
    panel_->open(accessibility_->reduceMotion());
}

void StatusBarController::loadPanel() {
    // Built the first time it opens: with a tray, a panel never opened costs nothing.
    if (!panel_->source().isEmpty()) return;
    panel_->setSource(panelSource);
    // Load errors go to stderr and do not stop the opening.
    for (const QQmlError& error : panel_->errors())
        std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
}

void StatusBarController::closePanel() {
    panel_->close();
}

void StatusBarController::bringForward() {
    // With no tray there is no icon to hang from, so an old anchor is dropped and the panel goes
    // to the top right.
    if (!hasTray()) anchor_.reset();
    if (panel_->isOpen()) {
        panel_->raise();
        panel_->requestActivate();
        return;
    }
    closedOnFocusLoss_.invalidate();
    openPanel();
}

void StatusBarController::scheduleUpdate() {
    // After the change has been applied, and once for a burst of changes.
    if (updateQueued_) return;
    updateQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the redraw, so a change signalled during it queues another one
            // instead of being lost.
            updateQueued_ = false;
            updateButton();
        },
        Qt::QueuedConnection);
}

void StatusBarController::updateButton() {
    if (!model_) return;
    const SessionStore& store = model_->store();
    const std::vector<AgentSession> ordered = store.orderedSessions();
    const int waiting = store.waitingCount();
    // The icon draws four states at most, while the badge and tooltip take the store's own count.
    statusItem_->setIcon(icon(iconStates(ordered), !ordered.empty(), waiting));
    statusItem_->setToolTip(tooltip(waiting));
}

void StatusBarController::positionPanel() {
    const QSizeF size = panel_->size();
    if (anchor_) {
        // The screen is looked up from the anchor's centre, which keeps the panel on the icon's
        // screen when there are several.
        panel_->setPosition(panelOrigin(*anchor_, visibleFrame(anchor_->center()), size));
    } else {
        QScreen* screen = QGuiApplication::primaryScreen();
        panel_->setPosition(topRightOrigin(screen ? QRectF(screen->availableGeometry()) : QRectF(), size));
    }
}

} // namespace quillmet
