#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include "MenuContentView.h"
#include "MenuContentViewPendingList.h"

namespace quillmet {

class AppModel;
class SessionStore;
class UsageStore;
class UserDefaults;

// The panel shell's state for MenuContentView.qml: the selected tab (kept in
// the session store's user defaults under "panelTab"), the slide edge, the
// settings switch and what of the stores decides which elements show.
// `model`, `store` and `usage` are the AppModel, SessionStore and UsageStore.
class MenuContentViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MenuContentModel)
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject* usage READ usage WRITE setUsage NOTIFY usageChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(int slideEdge READ slideEdge NOTIFY slideEdgeChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY stateChanged)
    Q_PROPERTY(QString tabListName READ tabListName CONSTANT)
    Q_PROPERTY(bool hasServerError READ hasServerError NOTIFY stateChanged)
    Q_PROPERTY(QString serverNotice READ serverNotice NOTIFY stateChanged)
    // The red notice: a stopped server, a settings file that could not be read or saved.
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(bool showSetupNotice READ showSetupNotice NOTIFY stateChanged)
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY stateChanged)
    Q_PROPERTY(QObject* pending READ pending CONSTANT)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY stateChanged)
    // The height of the screen the panel is on: cards below it are not built.
    Q_PROPERTY(double screenHeight READ screenHeight WRITE setScreenHeight NOTIFY screenHeightChanged)
    // The pointer is over the content tile, or a menu of the panel is open: a
    // card arriving now would push what is under the pointer down, so new
    // cards wait until this turns false.
    Q_PROPERTY(bool holdArrivals READ holdArrivals WRITE setHoldArrivals NOTIFY holdArrivalsChanged)
    Q_PROPERTY(bool hasDecision READ hasDecision NOTIFY stateChanged)
    Q_PROPERTY(QString decisionId READ decisionId NOTIFY stateChanged)
public:
    // MenuContentView::Edge for QML.
    enum Edge { Leading, Trailing };
    Q_ENUM(Edge)

    explicit MenuContentViewModel(QObject* parent = nullptr);
    ~MenuContentViewModel() override;

    QObject* model() const;
    void setModel(QObject* model);
    QObject* store() const;
    void setStore(QObject* store);
    QObject* usage() const;
    void setUsage(QObject* usage);

    // The PanelTab index read from "panelTab"; the agents tab without a store.
    int tab() const;
    // Sets the slide edge, then stores the tab's raw value.
    void setTab(int tab);
    int slideEdge() const { return slideEdge_ == MenuContentView::Edge::leading ? Leading : Trailing; }
    bool showSettings() const { return showSettings_; }
    void setShowSettings(bool show);

    QStringList tabLabels() const;
    QString tabListName() const;
    bool hasServerError() const;
    QString serverNotice() const;
    bool hasNotice() const { return !notice().isEmpty(); }
    QString notice() const;
    bool showSetupNotice() const;
    int waitingCount() const;
    QObject* pending() const { return pending_.get(); }
    int pendingCount() const { return static_cast<int>(pending_->queue().size()); }
    double screenHeight() const { return screenHeight_; }
    void setScreenHeight(double height);
    bool holdArrivals() const { return pending_->held(); }
    void setHoldArrivals(bool hold);
    bool hasDecision() const;
    QString decisionId() const;

    // The panel came on screen: the hook flags are read again from the agents'
    // settings files, and the usage fetched when it is older than a minute.
    Q_INVOKABLE void appeared();
    // MenuContentView::revealOffset: where a scrolled view stands once the
    // control that has just taken the keyboard shows in it.
    Q_INVOKABLE double revealOffset(double top, double bottom, double offset, double viewHeight,
                                    double contentHeight) const;

signals:
    void modelChanged();
    void storeChanged();
    void usageChanged();
    void tabChanged();
    void slideEdgeChanged();
    void showSettingsChanged();
    void stateChanged();
    void screenHeightChanged();
    void holdArrivalsChanged();

private:
    void watchStore();
    void storeStateChanged();
    // The cards' list brought in line with the whole queue.
    void syncPending();
    UserDefaults* defaults() const;

    QPointer<AppModel> model_;
    QPointer<SessionStore> store_;
    QPointer<UsageStore> usage_;
    std::vector<QMetaObject::Connection> connections_;
    std::unique_ptr<MenuContentViewPendingList> pending_;
    double screenHeight_ = 0;
    MenuContentView::Edge slideEdge_ = MenuContentView::Edge::trailing;
    bool showSettings_;
};

} // namespace quillmet
