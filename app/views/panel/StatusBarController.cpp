#include "StatusBarController.h"

#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AppModel.h"
#include "MenuBarIcon.h"
#include "PanelWindow.h"
#include "PortalAccessibilitySettings.h"
#include "SessionStore.h"
#include "ThemeQml.h"
#include "UsageStore.h"
#include "ViewsModule.h"
#include "platform/ColorSchemePortal.h"

namespace quillmet {
namespace {

const QUrl panelSource(QStringLiteral("qrc:/qt/qml/Quillmet/Views/MenuContentView.qml"));

// Rounds to the nearest pixel, halves away from zero: 10.5 gives 11 and -10.5 gives -11.
int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

// A point between or outside the screens falls back to the primary one; with no screen at all the
// rectangle is empty, which callers test for.
QRectF visibleFrame(const QPointF& point) {
    QScreen* screen = QGuiApplication::screenAt(point.toPoint());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? QRectF(screen->availableGeometry()) : QRectF();
}

std::vector<StatusBarController::ScreenArea> screenAreas() {
    std::vector<StatusBarController::ScreenArea> areas;
    // The primary screen first: it is the one taken when the pointer is on none.
    QList<QScreen*> screens = QGuiApplication::screens();
    // Taken out before it is put in front, so it is listed once and the others keep their order.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (QScreen* screen : screens)
        areas.push_back({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    return areas;
}

} // namespace

// MARK: - Placement and drawing

QPoint StatusBarController::panelOrigin(const QRectF& anchor, const QRectF& visible, const QSizeF& panel) {
    // Centred on the icon, then pushed inside the margins. The right limit is applied last, so a
    // panel too wide for the screen keeps its right margin and runs over on the left.
    const double w = panel.width();
    const double h = panel.height();
    double x = anchor.center().x() - w / 2;
    x = std::max(x, visible.left() + screenMargin);
    x = std::min(x, visible.left() + visible.width() - w - screenMargin);
    // A tray at the bottom of the screen: the panel rises above it instead.
    const bool above = !visible.isEmpty() && anchor.center().y() > visible.center().y();
    // Above the icon, the panel's bottom edge lies `overlap` below the icon's top, but its top
    // never leaves the visible area. Below, its top lies `overlap` above the icon's bottom.
    const double y = above ? std::max(anchor.top() + overlap - h, visible.top())
                           : anchor.top() + anchor.height() - overlap;
    return {rounded(x), rounded(y)};
}

QPoint StatusBarController::topRightOrigin(const QRectF& visible, const QSizeF& panel) {
    return {rounded(visible.left() + visible.width() - panel.width() - screenMargin),
            rounded(visible.top() + screenMargin)};
}

// The right and bottom edges are excluded, so neighbouring screens do not both claim their shared
// edge: with screens starting at 0 and 1920, x = 1920 belongs to the second. A point on none gets
// the first in the list, which screenAreas() makes the primary.
std::optional<StatusBarController::ScreenArea>
StatusBarController::screenAt(const QPointF& point, const std::vector<ScreenArea>& screens) {
    for (const ScreenArea& screen : screens) {
        const QRectF& g = screen.geometry;
        if (point.x() >= g.left() && point.x() < g.right() && point.y() >= g.top() && point.y() < g.bottom())
            return screen;
    }
    if (screens.empty()) return std::nullopt;
    return screens.front();
}

// Guesses where the tray is from the space the desktop reserves. On a screen of 1920 x 1080 whose
// available area starts at y = 32, only the top has an inset; a pointer at y = 10 then puts the
// panel at y = 32.
QPoint StatusBarController::pointerOrigin(const QPointF& pointer, const std::vector<ScreenArea>& screens,
                                          const QSizeF& panel) {
    const std::optional<ScreenArea> screen = screenAt(pointer, screens);
    if (!screen) return topRightOrigin(QRectF(), panel);
    const QRectF& g = screen->geometry;
    const QRectF& v = screen->available;
    const double w = panel.width();
    const double h = panel.height();

    enum class Side { top, bottom, left, right };
    struct Bar {
        Side side;
        double inset;    // the bar's thickness
        double distance; // from the pointer to the screen's edge on that side
    };
    // A bar's thickness is the gap between the full screen and its available area on that side; 0
    // means there is no bar there.
    const Bar bars[] = {
        {Side::top, v.top() - g.top(), pointer.y() - g.top()},
        {Side::bottom, g.bottom() - v.bottom(), g.bottom() - pointer.y()},
        {Side::left, v.left() - g.left(), pointer.x() - g.left()},
        {Side::right, g.right() - v.right(), g.right() - pointer.x()},
    };
    const Bar* nearest = nullptr;
    for (const Bar& bar : bars) {
        if (bar.inset <= 0) continue;
        // With several bars, the one whose screen edge is nearest the pointer wins. The strict
        // comparison leaves a tie to the earlier entry.
        if (nearest == nullptr || bar.distance < nearest->distance) nearest = &bar;
    }
    if (nearest == nullptr) return topRightOrigin(v, panel);

    // Centres the panel on the pointer along the bar, within the margins. For a centre of 1800, a
    // size of 360 and an end at 1920, the start of 1620 is pulled back to 1560 less the margin.
    auto along = [](double centre, double size, double low, double high) {
        double start = std::max(centre - size / 2, low + screenMargin);
        return std::min(start, high - size - screenMargin);
    };
    double x = 0;
    double y = 0;
    switch (nearest->side) {
    case Side::top:
        x = along(pointer.x(), w, v.left(), v.right());
        // Starts at the bar's edge, or one pixel past the pointer when that is further in, so the
        // panel does not open under the pointer. The other sides mirror this.
        y = std::max(v.top(), std::floor(pointer.y()) + 1);
        break;
    case Side::bottom:
        x = along(pointer.x(), w, v.left(), v.right());
        y = std::min(v.bottom(), std::ceil(pointer.y()) - 1) - h;
        break;
    case Side::left:
        x = std::max(v.left(), std::floor(pointer.x()) + 1);
        y = along(pointer.y(), h, v.top(), v.bottom());
        break;
    case Side::right:
        x = std::min(v.right(), std::ceil(pointer.x()) - 1) - w;
        y = along(pointer.y(), h, v.top(), v.bottom());
        break;
    }
    return {rounded(x), rounded(y)};
}

// Leaves a margin at the top and the bottom; a screen smaller than both gives 0, not a negative
// height.
double StatusBarController::maximumHeight(const QRectF& visible) {
    return std::max(0.0, visible.height() - 2 * screenMargin);
}

QString StatusBarController::tooltip(int waitingCount) {
    if (waitingCount <= 0) return QStringLiteral("Quillmet");
    return QStringLiteral("Quillmet \u00B7 %1 en attente").arg(waitingCount);
}

// Empty means no badge is drawn. Two digits are the limit: 99 stays "99" and 100 becomes "99+".
QString StatusBarController::badge(int waitingCount) {
    if (waitingCount <= 0) return {};
    if (waitingCount > 99) return QStringLiteral("99+");
    return QString::number(waitingCount);
}

QImage StatusBarController::iconImage(const std::vector<AgentState>& states, bool hasSessions,
                                      int waitingCount, int pixels) {
    return iconImage({states, hasSessions, badge(waitingCount)}, pixels);
}

QImage StatusBarController::iconImage(const IconKey& key, int pixels) {
    const std::vector<AgentState>& states = key.states;
    const bool hasSessions = key.hasSessions;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double k = pixels / MenuBarIcon::side;

    // The tile under the glyph's frame (1.5, 2.5, 15, 13), a little wider than its stroke.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(28, 28, 30, 235));
    painter.drawRoundedRect(QRectF(0.8 * k, 1.8 * k, 16.4 * k, 14.4 * k), 4.2 * k, 4.2 * k);
    MenuBarIcon::paint(painter, QRectF(0, 0, pixels, pixels), states, hasSessions, Qt::white);

    const QString& count = key.badge;
    if (!count.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setBold(true);
        font.setPixelSize(std::max(7, rounded(pixels * (count.size() > 1 ? 0.42 : 0.5))));
        painter.setFont(font);
        const double height = pixels * 0.58;
        const double width = std::max(height, painter.fontMetrics().horizontalAdvance(count) + pixels * 0.22);
        const QRectF pill(pixels - width, 0, width, height);
        painter.setPen(QPen(QColor(28, 28, 30), std::max(1.0, pixels / 22.0)));
        painter.setBrush(QColor(255, 159, 10)); // the waiting state's orange
        painter.drawRoundedRect(pill, height / 2, height / 2);
        painter.setPen(QColor(28, 28, 30));
        painter.drawText(pill, Qt::AlignCenter, count);
    }
    return image;
}

QIcon StatusBarController::icon(const std::vector<AgentState>& states, bool hasSessions, int waitingCount) {
    return icon({states, hasSessions, badge(waitingCount)});
}

QIcon StatusBarController::icon(const IconKey& key) {
    QIcon icon;
    for (int size : iconSizes)
        icon.addPixmap(QPixmap::fromImage(iconImage(key, size)));
    return icon;
}

bool StatusBarController::IconKey::operator==(const IconKey& other) const {
    if (hasSessions != other.hasSessions || badge != other.badge) return false;
    if (!hasSessions) return true; // the check mark, whatever the states
    if (states.size() != other.states.size()) return false;
    for (size_t i = 0; i < states.size(); ++i) {
        if (MenuBarIcon::barFraction(states[i]) != MenuBarIcon::barFraction(other.states[i])) return false;
    }
    return true;
}

StatusBarController::IconKey StatusBarController::iconKey(const std::vector<AgentState>& states,
                                                          bool hasSessions, int waitingCount) {
    return {states, hasSessions, badge(waitingCount)};
}

const QIcon& StatusBarController::IconCache::icon(const IconKey& key) {
    const auto found =
        std::find_if(icons_.begin(), icons_.end(), [&](const auto& entry) { return entry.first == key; });
    if (found != icons_.end()) {
        icons_.splice(icons_.begin(), icons_, found);
        return icons_.front().second;
    }
    icons_.emplace_front(key, StatusBarController::icon(key));
    ++drawings_;
    if (icons_.size() > capacity) icons_.pop_back();
    return icons_.front().second;
}

// MARK: - Controller

StatusBarController::StatusBarController(AppModel& model, QObject* parent)
    : QObject(parent), model_(&model), accessibility_(std::make_unique<PortalAccessibilitySettings>()),
      colorScheme_(std::make_unique<ColorSchemePortal>()), engine_(std::make_unique<QQmlEngine>()),
      statusItem_(std::make_unique<QSystemTrayIcon>()) {
    ViewsModule::prepare(*engine_);
    ViewsModule::setAccessibilitySettings(*engine_, accessibility_.get());
    // The panel follows the desktop's light or dark scheme, live.
    if (ThemeQml* theme = ViewsModule::theme(*engine_)) theme->follow(colorScheme_.get());

    panel_ = std::make_unique<PanelWindow>(engine_.get());
    // Set before loadPanel() gives the window its source, because the root object is created with
    // these values.
    panel_->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
                                  {QStringLiteral("store"), QVariant::fromValue<QObject*>(&model.store())},
                                  {QStringLiteral("usage"), QVariant::fromValue<QObject*>(&model.usage())}});
    connect(panel_.get(), &PanelWindow::closeRequested, this, [this] {
        // A panel that is no longer active was closed by losing focus, perhaps to a click on the
        // tray icon. The timer lets togglePanel() recognise that click.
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
    // The icon is set before the item is shown, so the tray does not start with an empty one.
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

// Every reason but the double click toggles the panel. The anchor and the pointer exclude each
// other: setting one clears the other, and positionPanel() relies on that.
void StatusBarController::activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) return; // its first click already toggled
    const QRect geometry = statusItem_->geometry();
    // Trays that report no position: the panel hangs from the bar under the pointer.
    if (geometry.isValid() && !geometry.isEmpty()) {
        anchor_ = QRectF(geometry);
        pointer_.reset();
    } else {
        anchor_.reset();
        pointer_ = QPointF(QCursor::pos());
    }
    togglePanel();
}

void StatusBarController::togglePanel() {
    if (panel_->isVisible()) {
        closePanel();
        return;
    }
    // The click that took the focus has just closed the panel; without this guard the same click
    // would open it again.
    if (closedOnFocusLoss_.isValid() && closedOnFocusLoss_.elapsed() < reopenGuardMs) return;
    openPanel();
}

// The installed flags are read again at each opening, as the agents' files can change while the
// panel is closed. Loading precedes placing, since positionPanel() needs the root object to limit
// its height, and showing comes last so the panel appears in place.
void StatusBarController::openPanel() {
    if (model_) {
        SessionStore& store = model_->store();
        store.setHooksInstalled(model_->installer().isInstalled());
        store.setCodexHooksInstalled(model_->codexInstaller().isInstalled());
        model_->usage().refresh(false);
    }
    closedOnFocusLoss_.invalidate();
    loadPanel();
    positionPanel();
    panel_->open(accessibility_->reduceMotion());
}

void StatusBarController::loadPanel() {
    // Built the first time it opens: with a tray, a panel never opened costs nothing.
    if (!panel_->source().isEmpty()) return;
    // The source is set even when loading fails, so a broken view is reported once on the error
    // output and not loaded again at the next opening.
    panel_->setSource(panelSource);
    for (const QQmlError& error : panel_->errors())
        std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
}

void StatusBarController::closePanel() {
    panel_->close();
}

// Shows the panel whatever its state, unlike a toggle. An open one is only raised and activated; a
// closed one opens even within the focus-loss delay. With a tray, it returns to the place of the
// last click.
void StatusBarController::bringForward() {
    if (!hasTray()) {
        anchor_.reset();
        pointer_.reset();
    }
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
            // Cleared before the update, so a change signalled while it runs queues another one.
            updateQueued_ = false;
            updateButton();
        },
        Qt::QueuedConnection);
}

void StatusBarController::updateButton() {
    if (!model_) return;
    const SessionStore& store = model_->store();
    const int waiting = store.waitingCount();
    // Set again only when it looks different: the tray redraws, and over
    // D-Bus receives every size, at each change.
    const IconKey key = iconKey(store.leadingStates(bars), !store.sessions().empty(), waiting);
    if (!shownIcon_ || !(*shownIcon_ == key)) {
        statusItem_->setIcon(icons_.icon(key));
        shownIcon_ = key;
    }
    const QString text = tooltip(waiting);
    if (text != shownTooltip_) {
        statusItem_->setToolTip(text);
        shownTooltip_ = text;
    }
}

void StatusBarController::positionPanel() {
    const std::vector<ScreenArea> screens = screenAreas();
    QRectF visible;
    if (anchor_) {
        visible = visibleFrame(anchor_->center());
    } else if (const auto screen = screenAt(pointer_.value_or(QPointF()), screens)) {
        // Without a recorded pointer, screenAt() only tells whether there is a screen at all; the
        // area then comes from the first one, the primary.
        visible = pointer_ ? screen->available : screens.front().available;
    }
    // Bounded first: the panel's size follows (and comes back here).
    if (QQuickItem* root = panel_->rootObject(); root != nullptr && !visible.isEmpty())
        root->setProperty("maximumHeight", maximumHeight(visible));
    // Read after the height limit is set: the limit can resize the panel, and the placement must
    // use the new size.
    const QSizeF size = panel_->size();
    if (anchor_) {
        panel_->setPosition(panelOrigin(*anchor_, visible, size));
    } else if (pointer_) {
        panel_->setPosition(pointerOrigin(*pointer_, screens, size));
    } else {
        panel_->setPosition(topRightOrigin(visible, size));
    }
}

} // namespace quillmet
