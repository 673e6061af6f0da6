#pragma once

#include <QQuickView>

#include <optional>
#include <vector>

#include "WindowShape.h"

class QPropertyAnimation;

namespace quillmet {

// The drop-down panel's window: frameless, above other windows, out of the
// task bar, with a transparent background (the hosted view draws every tile)
// and the size of its root view. It asks to close on Escape and when it loses
// the keyboard focus; opening and closing fade its opacity. Its tooltips and
// menus (PopupWindow) go first: Escape dismisses them before it closes the
// panel, and closing takes them along.
class PanelWindow : public QQuickView {
    Q_OBJECT
    // Cut to its tiles over an opaque fill of their own colour: what the
    // tiles' views read to leave out a fill that would change no pixel.
    Q_PROPERTY(bool shaped READ shaped NOTIFY shapedChanged)
    // One of its menus shows (and has the keyboard and the pointer).
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)
public:
    static constexpr int fadeInMs = 180;
    static constexpr int reducedFadeInMs = 120;
    static constexpr int fadeOutMs = 120;

    explicit PanelWindow(QQmlEngine* engine = nullptr, QWindow* parent = nullptr);
    ~PanelWindow() override;

    // Shows the window at full transparency with no control focused, asks for
    // the keyboard focus and fades in.
    void open(bool reduceMotion);
    // Fades out, then hides and restores the opacity. Visible until then.
    void close();
    // Open, or fading in: not closing.
    bool isOpen() const { return isVisible() && !closing_; }
    // Translucent over a compositor, else cut to its tiles (read at each opening).
    WindowShape::Look look() const { return look_; }
    void setLook(WindowShape::Look look);
    bool shaped() const { return look_ == WindowShape::Look::shaped; }
    bool menuOpen() const { return menuOpen_; }

signals:
    // Escape, or the focus went to another window.
    void closeRequested();
    void shapedChanged();
    void menuOpenChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The keyboard went elsewhere: to another window than this one and its own popups.
    void focusChanged();
    void popupsChanged();
    // The cut follows the tiles as they move, frame by frame, when shaped.
    void updateShape();

    QPropertyAnimation* fade_;
    bool closing_ = false;
    bool menuOpen_ = false;
    WindowShape::Look look_ = WindowShape::Look::translucent;
    // The tiles the cut was last made from: it is only made again when they move.
    std::optional<std::vector<WindowShape::Tile>> cutTiles_;
};

} // namespace quillmet
