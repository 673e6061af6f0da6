#pragma once

#include <QColor>
#include <QEvent>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include "WindowShape.h"

namespace quillmet {

// A small frameless window of its own for a tooltip or a menu, hung beside an
// item of another window (its owner): the panel's and the island's windows are
// cut to their tiles, or end at their edges, and would cut what hangs out of
// them. Its width and height are set from its content; it is placed beside the
// anchor inside the screen, drawn translucent over a compositor or else cut to
// its rounded outline over its own fill, and it goes when its owner goes.
//
// A tip never takes the pointer or the keyboard. A menu takes the keyboard
// while it shows, gives it back to its owner when it goes, and goes when the
// keyboard moves to any other window.
class PopupWindow : public QQuickWindow {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    // The item it hangs from, and the part of it (in its coordinates) that it
    // hangs beside: an empty part is a point, such as where a context menu was
    // asked for; a part of negative width (the default) is the whole item.
    Q_PROPERTY(QQuickItem* anchor READ anchor WRITE setAnchor NOTIFY placementChanged)
    Q_PROPERTY(QRectF anchorRect READ anchorRect WRITE setAnchorRect NOTIFY placementChanged)
    Q_PROPERTY(Side side READ side WRITE setSide NOTIFY placementChanged)
    Q_PROPERTY(Align align READ align WRITE setAlign NOTIFY placementChanged)
    Q_PROPERTY(double gap READ gap WRITE setGap NOTIFY placementChanged)
    // Its rounded outline and the colour under it, for the cut look.
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY lookChanged)
    // Whether its owner wants it on screen. A tip dismissed while wanted stays
    // away until it is wanted again; a dismissed menu is no longer wanted.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    enum Kind { Tip, Menu };
    Q_ENUM(Kind)
    enum Side { Above, Below };
    Q_ENUM(Side)
    // Start: the left edges line up; End: the right edges.
    enum Align { Start, Centre, End };
    Q_ENUM(Align)

    explicit PopupWindow(QWindow* parent = nullptr);
    ~PopupWindow() override;

    // Where a popup of `size` goes beside `anchor` (both on the screen's
    // coordinates): on `side`, `gap` away from it, lined up as `align` asks;
    // on the other side when its own has no room in `screen` (the roomier one
    // when neither has), and pushed in from the screen's left and right edges.
    static QPoint placement(const QRectF& anchor, const QSizeF& size, const QRectF& screen, Side side,
                            Align align, double gap);
    // The shown popups that hang from `owner`.
    static QList<PopupWindow*> shownFor(const QWindow& owner);
    // Dismisses them; how many there were.
    static int dismissAll(const QWindow& owner);
    // Sent to the owner each time one of its popups comes or goes.
    static QEvent::Type changedEvent();

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    QQuickItem* anchor() const { return anchor_; }
    void setAnchor(QQuickItem* anchor);
    QRectF anchorRect() const { return anchorRect_; }
    void setAnchorRect(const QRectF& rect);
    Side side() const { return side_; }
    void setSide(Side side);
    Align align() const { return align_; }
    void setAlign(Align align);
    double gap() const { return gap_; }
    void setGap(double gap);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    QColor fill() const { return fill_; }
    void setFill(const QColor& fill);
    bool shown() const { return shown_; }
    void setShown(bool shown);
    WindowShape::Look look() const { return look_; }

    // Escape, a click elsewhere, its owner going.
    Q_INVOKABLE void dismiss();

signals:
    void kindChanged();
    void placementChanged();
    void lookChanged();
    void shownChanged();
    // It went without its owner asking.
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A property it is placed or drawn by changed: announced, and applied when shown.
    void placementSet();
    void lookSet();
    void update();
    void appear();
    void disappear();
    void place();
    void applyLook();
    void focusChanged(QWindow* focus);
    void notifyOwner(QWindow* owner);

    Kind kind_ = Tip;
    QPointer<QQuickItem> anchor_;
    QRectF anchorRect_{0, 0, -1, -1};
    Side side_ = Above;
    Align align_ = Centre;
    double gap_ = 4;
    double cornerRadius_ = 6;
    QColor fill_ = Qt::white;
    bool shown_ = false;
    // A tip dismissed while it was wanted.
    bool held_ = false;
    // A menu that had the keyboard since it came.
    bool hadFocus_ = false;
    WindowShape::Look look_ = WindowShape::Look::translucent;
    QPointer<QWindow> owner_;
    QMetaObject::Connection ownerVisible_;
    QMetaObject::Connection focus_;
};

} // namespace quillmet
