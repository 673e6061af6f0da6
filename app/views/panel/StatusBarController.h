#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QSystemTrayIcon>

#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "AgentSession.h"

class QQmlEngine;

namespace quillmet {

class AccessibilitySettings;
class AppModel;
class ColorScheme;
class PanelWindow;

// The application's presence in the desktop's status area: a tray icon that
// draws the agents' states and the number of requests waiting, with a tooltip,
// and the panel (MenuContentView) that it opens and closes under itself. Where
// the desktop has no tray, the panel opens at the top right of the screen at
// launch and whenever another launch hands over to this process. Main thread
// only; lives for the process.
class StatusBarController : public QObject {
    Q_OBJECT
public:
    // The panel keeps this far inside the screen's usable area.
    static constexpr double screenMargin = 6;
    // The panel's top edge lies this far above the bottom of what it hangs from.
    static constexpr double overlap = 4;
    // A tray click this soon after the panel closed on losing the focus is the
    // click that took the focus away: it does not reopen the panel.
    static constexpr int reopenGuardMs = 300;
    // The sizes the tray icon is drawn at, in pixels.
    static constexpr int iconSizes[] = {16, 22, 24, 32, 48, 64};

    explicit StatusBarController(AppModel& model, QObject* parent = nullptr);
    ~StatusBarController() override;
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    // Where the panel of `panel` size goes under (or, near the bottom of the
    // screen, above) `anchor`: centred on it, kept `screenMargin` inside
    // `visible` left and right (the right-hand edge wins on a narrow screen),
    // each coordinate rounded to whole pixels with halves away from zero.
    static QPoint panelOrigin(const QRectF& anchor, const QRectF& visible, const QSizeF& panel);
    // The top right of `visible`, `screenMargin` inside: the panel's place without a tray.
    static QPoint topRightOrigin(const QRectF& visible, const QSizeF& panel);

    // A screen's whole area and the part of it that bars leave free.
    struct ScreenArea {
        QRectF geometry;
        QRectF available;
    };
    // The screen under `point`, else the first; none without screens.
    static std::optional<ScreenArea> screenAt(const QPointF& point, const std::vector<ScreenArea>& screens);
    // Where the panel goes for a tray that gives no icon position, clicked at
    // `pointer`: against the edge of the bar the tray sits in (the side where
    // the screen's area and its free area differ, nearest the pointer), at the
    // pointer along that edge but `screenMargin` inside the free area, and never
    // over the pointer. With no bar at all, the top right of the free area.
    static QPoint pointerOrigin(const QPointF& pointer, const std::vector<ScreenArea>& screens,
                                const QSizeF& panel);
    // The tallest the panel may be on a screen of that free area.
    static double maximumHeight(const QRectF& visible);
    // "Quillmet", or "Quillmet · 3 en attente" (in both languages).
    static QString tooltip(int waitingCount);
    // The count drawn on the icon: none for 0 or less, "99+" past 99.
    static QString badge(int waitingCount);
    // The tray icon at `pixels` square: the glyph in white on a dark tile, so it
    // reads on light and dark panels alike, with the waiting count in an orange badge.
    static QImage iconImage(const std::vector<AgentState>& states, bool hasSessions, int waitingCount,
                            int pixels);
    static QIcon icon(const std::vector<AgentState>& states, bool hasSessions, int waitingCount);

    // The sessions that have a bar in the icon: the first of the ordered ones.
    static constexpr size_t bars = 4;
    // What the tray icon shows. Keys of states drawn alike (bars of one
    // height; no bars without sessions) are equal.
    struct IconKey {
        std::vector<AgentState> states; // the first `bars` ordered sessions'
        bool hasSessions = false;
        QString badge;
        bool operator==(const IconKey& other) const;
    };
    static IconKey iconKey(const std::vector<AgentState>& states, bool hasSessions, int waitingCount);
    static QImage iconImage(const IconKey& key, int pixels);
    static QIcon icon(const IconKey& key);

    // The icons shown lately, each drawn once at every size.
    class IconCache {
    public:
        static constexpr size_t capacity = 32;
        const QIcon& icon(const IconKey& key);
        // Icons drawn so far (each at every size).
        int drawings() const { return drawings_; }

    private:
        std::list<std::pair<IconKey, QIcon>> icons_; // the latest first
        int drawings_ = 0;
    };

    // The desktop shows a system tray.
    bool hasTray() const;
    QSystemTrayIcon& statusItem() { return *statusItem_; }
    const IconCache& icons() const { return icons_; }
    PanelWindow& panel() { return *panel_; }

public slots:
    // The tray's click: closes the panel when it is open, else opens it.
    void togglePanel();
    // Opens the panel where it was last asked for (the tray, or the top right).
    void openPanel();
    void closePanel();
    // Another launch asked for the panel: open it, in front.
    void bringForward();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void scheduleUpdate();
    void updateButton();
    void positionPanel();
    void loadPanel();

    QPointer<AppModel> model_;
    std::unique_ptr<AccessibilitySettings> accessibility_;
    std::unique_ptr<ColorScheme> colorScheme_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<PanelWindow> panel_;
    // What the panel hangs from: the tray icon, else the pointer where a tray
    // without geometry was clicked; neither: the top right of the screen.
    std::optional<QRectF> anchor_;
    std::optional<QPointF> pointer_;
    QElapsedTimer closedOnFocusLoss_;
    bool updateQueued_ = false;
    IconCache icons_;
    std::optional<IconKey> shownIcon_;
    QString shownTooltip_;
};

} // namespace quillmet
