#include "PopupWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "ViewsModule.h"

namespace quillmet {
namespace {

constexpr Qt::WindowFlags tipFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                     Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                                     Qt::NoDropShadowWindowHint;
// Outside the window manager's care, so the keyboard can be given to it at once
// and taken back, as a menu does.
constexpr Qt::WindowFlags menuFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                      Qt::BypassWindowManagerHint | Qt::NoDropShadowWindowHint;

int whole(double value) {
    return static_cast<int>(std::lround(value));
}

// Sets `field` to `value`; whether that changed it.
template <typename T> bool change(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

PopupWindow::PopupWindow(QWindow* parent) : QQuickWindow(parent) {
    setFlags(tipFlags);
    ViewsModule::prepare(*this);
    // Nothing of it is kept while it is off screen: most popups show for a
    // moment and then not again for a long while.
    setPersistentGraphics(false);
    setPersistentSceneGraph(false);
    const auto resized = [this] {
        if (!isVisible()) return;
        applyLook();
        place();
    };
    connect(this, &QWindow::widthChanged, this, resized);
    connect(this, &QWindow::heightChanged, this, resized);
}

PopupWindow::~PopupWindow() {
    disconnect(focus_);
    disconnect(ownerVisible_);
    disappear();
}

QPoint PopupWindow::placement(const QRectF& anchor, const QSizeF& size, const QRectF& screen, Side side,
                              Align align, double gap) {
    const double w = size.width();
    const double h = size.height();
    double x = align == Start ? anchor.left()
               : align == End ? anchor.right() - w
                              : anchor.center().x() - w / 2;
    // Lined up by its other edge where its own runs out of the screen (a
    // menu opened near the right edge ends at the pointer instead of
    // starting there), then pushed in from the right edge and the left, so
    // a popup wider than the screen starts at its left edge.
    if (align == Start && x + w > screen.right()) x = anchor.right() - w;
    if (align == End && x < screen.left()) x = anchor.left();
    x = std::max(std::min(x, screen.right() - w), screen.left());

    const double above = anchor.top() - gap - h;
    const double below = anchor.bottom() + gap;
    const bool fitsAbove = above >= screen.top();
    const bool fitsBelow = below + h <= screen.bottom();
    bool goesAbove = side == Above;
    if (goesAbove && !fitsAbove &&
        (fitsBelow || screen.bottom() - anchor.bottom() > anchor.top() - screen.top()))
        goesAbove = false;
    else if (!goesAbove && !fitsBelow &&
             (fitsAbove || anchor.top() - screen.top() > screen.bottom() - anchor.bottom()))
        goesAbove = true;
    double y = goesAbove ? above : below;
    y = std::max(std::min(y, screen.bottom() - h), screen.top());
    return {whole(x), whole(y)};
}

QList<PopupWindow*> PopupWindow::shownFor(const QWindow& owner) {
    QList<PopupWindow*> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* popup = qobject_cast<PopupWindow*>(window);
        if (popup != nullptr && popup->isVisible() && popup->owner_ == &owner) shown.append(popup);
    }
    return shown;
}

int PopupWindow::dismissAll(const QWindow& owner) {
    const QList<PopupWindow*> shown = shownFor(owner);
    for (PopupWindow* popup : shown)
        popup->dismiss();
    return static_cast<int>(shown.size());
}

QEvent::Type PopupWindow::changedEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PopupWindow::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    setFlags(kind == Menu ? menuFlags : tipFlags);
    emit kindChanged();
}

void PopupWindow::setAnchor(QQuickItem* anchor) {
    if (anchor == anchor_) return;
    anchor_ = anchor;
    placementSet();
}

void PopupWindow::setAnchorRect(const QRectF& rect) {
    if (change(anchorRect_, rect)) placementSet();
}

void PopupWindow::setSide(Side side) {
    if (change(side_, side)) placementSet();
}

void PopupWindow::setAlign(Align align) {
    if (change(align_, align)) placementSet();
}

void PopupWindow::setGap(double gap) {
    if (change(gap_, gap)) placementSet();
}

void PopupWindow::setCornerRadius(double radius) {
    if (change(cornerRadius_, radius)) lookSet();
}

void PopupWindow::setFill(const QColor& fill) {
    if (change(fill_, fill)) lookSet();
}

void PopupWindow::placementSet() {
    emit placementChanged();
    if (isVisible()) place();
}

void PopupWindow::lookSet() {
    emit lookChanged();
    if (isVisible()) applyLook();
}

void PopupWindow::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (!shown) held_ = false;
    emit shownChanged();
    update();
}

void PopupWindow::dismiss() {
    const bool wasWanted = shown_ && !held_;
    if (kind_ == Menu) {
        if (shown_) {
            shown_ = false;
            emit shownChanged();
        }
    } else if (shown_) {
        held_ = true;
    }
    disappear();
    if (wasWanted) emit dismissed();
}

void PopupWindow::update() {
    if (shown_ && !held_) {
        appear();
    } else {
        disappear();
    }
}

void PopupWindow::appear() {
    QWindow* owner = anchor_ ? anchor_->window() : nullptr;
    if (owner == nullptr || !owner->isVisible()) return; // nothing to hang from
    if (owner != owner_) {
        disconnect(ownerVisible_);
        owner_ = owner;
        ownerVisible_ = connect(owner, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible) dismiss();
        });
    }
    setTransientParent(owner);
    look_ = WindowShape::current();
    applyLook();
    place();
    const bool wasVisible = isVisible();
    show();
    raise();
    if (kind_ == Menu && !wasVisible) {
        hadFocus_ = false;
        disconnect(focus_);
        focus_ = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &PopupWindow::focusChanged);
        requestActivate();
    }
    if (!wasVisible) notifyOwner(owner);
}

void PopupWindow::disappear() {
    disconnect(focus_);
    if (!isVisible()) return;
    const bool focused = QGuiApplication::focusWindow() == this;
    const QPointer<QWindow> owner = owner_;
    // The keyboard goes back where it came from before this window goes, so
    // that the owner never finds itself without it.
    if (focused && owner && owner->isVisible()) owner->requestActivate();
    hide();
    if (owner) notifyOwner(owner);
}

void PopupWindow::place() {
    if (!anchor_ || anchor_->window() == nullptr) return;
    // A negative size stands for the whole item.
    const QRectF local =
        anchorRect_.width() < 0 ? QRectF(0, 0, anchor_->width(), anchor_->height()) : anchorRect_;
    const QRectF anchor(anchor_->mapToGlobal(local.topLeft()), local.size());
    QScreen* screen = QGuiApplication::screenAt(anchor.center().toPoint());
    if (screen == nullptr) screen = anchor_->window()->screen();
    if (screen == nullptr) return;
    if (this->screen() != screen) setScreen(screen);
    // A tip may lie over the desktop's own panels, as tooltips do; a menu
    // stays clear of them.
    const QRectF area = kind_ == Tip ? QRectF(screen->geometry()) : QRectF(screen->availableGeometry());
    setPosition(placement(anchor, size(), area, side_, align_, gap_));
}

void PopupWindow::applyLook() {
    if (look_ == WindowShape::Look::translucent) {
        WindowShape::apply(*this, look_, QRegion());
        if (color() != QColor(Qt::transparent)) setColor(Qt::transparent);
        return;
    }
    // Without a compositor the transparent corners would be black: cut to the
    // rounded outline, over the popup's own fill made opaque.
    WindowShape::apply(*this, look_, WindowShape::region({{QRectF(0, 0, width(), height()), cornerRadius_}}));
    QColor under = fill_;
    under.setAlpha(255);
    if (color() != under) setColor(under);
}

void PopupWindow::focusChanged(QWindow* focus) {
    if (focus == this) {
        hadFocus_ = true;
        return;
    }
    // The keyboard moved on: a click elsewhere, another window.
    if (hadFocus_ && isVisible()) dismiss();
}

void PopupWindow::keyPressEvent(QKeyEvent* event) {
    QQuickWindow::keyPressEvent(event);
    if (event->isAccepted() || event->key() != Qt::Key_Escape) return;
    event->accept();
    dismiss();
}

void PopupWindow::notifyOwner(QWindow* owner) {
    QEvent changed(changedEvent());
    QCoreApplication::sendEvent(owner, &changed);
}

} // namespace quillmet
