#include "PanelWindow.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QQuickItem>

#include "PopupWindow.h"
#include "Theme.h"
#include "ViewsModule.h"

namespace quillmet {

PanelWindow::PanelWindow(QQmlEngine* engine, QWindow* parent)
    : QQuickView(engine, parent), fade_(new QPropertyAnimation(this, "opacity", this)) {
    // A tool window stays out of the task bar and the window switcher.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    ViewsModule::prepare(*this);
    setResizeMode(QQuickView::SizeViewToRootObject);
    setTitle(QStringLiteral("Quillmet"));
    // Not its own activeChanged: a menu of the panel takes the keyboard, and
    // the panel counts as active through it; the keyboard leaving that menu
    // for another application is only seen here.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &PanelWindow::focusChanged);
    connect(this, &QQuickWindow::afterAnimating, this, &PanelWindow::updateShape);
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        if (!closing_) return;
        closing_ = false;
        hide();
        setOpacity(1);
    });
}

PanelWindow::~PanelWindow() = default;

void PanelWindow::setLook(WindowShape::Look look) {
    const bool wasShaped = shaped();
    look_ = look;
    cutTiles_.reset(); // cut afresh at every opening
    updateShape();
    if (shaped() != wasShaped) emit shapedChanged();
}

void PanelWindow::updateShape() {
    if (look_ == WindowShape::Look::translucent) {
        WindowShape::apply(*this, look_, QRegion());
        if (color() != QColor(Qt::transparent)) setColor(Qt::transparent);
        return;
    }
    QQuickItem* root = rootObject();
    // Called for every frame: most frames move nothing but a pixel or two
    // inside a tile.
    std::vector<WindowShape::Tile> tiles = WindowShape::tiles(root);
    if (tiles != cutTiles_) {
        WindowShape::apply(*this, look_, WindowShape::region(tiles));
        cutTiles_ = std::move(tiles);
    }
    // Nothing shows through without a compositor: the tiles' translucent fill
    // would darken towards black. Under them lies their own colour, opaque.
    const bool dark = root != nullptr && root->property("dark").toBool();
    QColor under = Theme::colors(dark).material;
    under.setAlpha(255);
    if (color() != under) setColor(under);
}

void PanelWindow::open(bool reduceMotion) {
    // A compositor may have started or stopped since the last opening.
    setLook(WindowShape::current());
    fade_->stop();
    closing_ = false;
    // Opened afresh, no control holds the keyboard: a button focused at the last
    // opening would otherwise take Return, unseen, instead of the first card's
    // Allow. The focus is cleared in every scope down the chain, or a scope
    // would hand the keyboard back to the item it remembers.
    for (QQuickItem* scope = contentItem(); scope != nullptr;) {
        QQuickItem* focused = scope->scopedFocusItem();
        if (focused == nullptr) break;
        focused->setFocus(false);
        scope = focused->isFocusScope() ? focused : nullptr;
    }
    setOpacity(0);
    show();
    raise();
    requestActivate();
    fade_->setDuration(reduceMotion ? reducedFadeInMs : fadeInMs);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->start();
}

void PanelWindow::close() {
    if (!isVisible()) return;
    // Nothing of the panel outlives it, not even through its fade.
    PopupWindow::dismissAll(*this);
    fade_->stop();
    closing_ = true;
    fade_->setDuration(fadeOutMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(opacity());
    fade_->setEndValue(0.0);
    fade_->start();
}

bool PanelWindow::event(QEvent* event) {
    if (event->type() == PopupWindow::changedEvent()) {
        popupsChanged();
        return true;
    }
    return QQuickView::event(event);
}

void PanelWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // A tooltip or a menu of the panel goes first; only then the panel.
        // Either way the key goes nowhere else.
        event->accept();
        if (PopupWindow::dismissAll(*this) == 0) emit closeRequested();
        return;
    }
    QQuickView::keyPressEvent(event);
}

void PanelWindow::focusChanged() {
    // Active also while one of its menus has the keyboard.
    if (!isActive() && isVisible() && !closing_) emit closeRequested();
}

void PanelWindow::popupsChanged() {
    bool open = false;
    for (const PopupWindow* popup : PopupWindow::shownFor(*this))
        open = open || popup->kind() == PopupWindow::Menu;
    if (open == menuOpen_) return;
    menuOpen_ = open;
    emit menuOpenChanged();
}

} // namespace quillmet
