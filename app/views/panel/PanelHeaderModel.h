#pragma once

#include "AgentsTab.h"
#include "PanelHeader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>

namespace quillmet {

class AppModel;
class SessionStore;
class UsageStore;

// The header as QML reads it: `store` is the SessionStore, `usage` the
// UsageStore. The status line follows the store and, between its changes,
// tick() (every few seconds) moves its relative time on the store's clock.
class HeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject* usage READ usage WRITE setUsage NOTIFY usageChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString refreshSymbol READ refreshSymbol CONSTANT)
    Q_PROPERTY(QString refreshHelp READ refreshHelp CONSTANT)
    Q_PROPERTY(int statusInterval READ statusInterval CONSTANT)
public:
    explicit HeaderModel(QObject* parent = nullptr);

    QObject* store() const;
    void setStore(QObject* store);
    QObject* usage() const;
    void setUsage(QObject* usage);

    bool connected() const;
    QString subtitle() const { return subtitle_; }
    QString refreshSymbol() const;
    QString refreshHelp() const;
    int statusInterval() const { return HeaderView::statusInterval; }

    Q_INVOKABLE QString settingsSymbol(bool open) const;
    Q_INVOKABLE QString settingsHelp(bool open) const;
    // Moves the status line's relative time on.
    Q_INVOKABLE void tick();
    // Fetches every enabled provider's usage now.
    Q_INVOKABLE void refreshUsage();

signals:
    void storeChanged();
    void usageChanged();
    void changed();

private:
    void reload();
    QString currentSubtitle() const;

    QPointer<SessionStore> store_;
    QPointer<UsageStore> usage_;
    QString subtitle_;
};

// The setup notice as QML reads it: `model` is the AppModel.
class SetupNoticeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString installLabel READ installLabel CONSTANT)
    // The last failed install or removal; empty when there is none.
    Q_PROPERTY(QString installError READ installError NOTIFY changed)
public:
    explicit SetupNoticeModel(QObject* parent = nullptr);

    QObject* model() const;
    void setModel(QObject* model);

    QString title() const;
    QString message() const;
    QString installLabel() const;
    QString installError() const;

    Q_INVOKABLE void install();

signals:
    void modelChanged();
    void changed();

private:
    QPointer<AppModel> model_;
};

// The footer as QML reads it: `model` is the AppModel.
class FooterModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString nameLine READ nameLine CONSTANT)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY modelChanged)
    Q_PROPERTY(QString updateHelp READ updateHelp CONSTANT)
    Q_PROPERTY(QString folderHelp READ folderHelp CONSTANT)
    Q_PROPERTY(QString quitHelp READ quitHelp CONSTANT)
public:
    using Quit = std::function<void()>;

    explicit FooterModel(QObject* parent = nullptr);

    QObject* model() const;
    void setModel(QObject* model);

    // The version of the running application.
    static std::string version();

    QString nameLine() const;
    bool canCheckForUpdates() const;
    QString updateHelp() const;
    QString folderHelp() const;
    QString quitHelp() const;

    Q_INVOKABLE void checkForUpdates();
    // Shows ~/.quillmet in the desktop's file manager; nothing when it is missing.
    Q_INVOKABLE bool openSupportFolder();
    Q_INVOKABLE void quit();

    // Tests: the support folder, what shows a folder, what quitting does.
    void setSupportFolder(std::filesystem::path folder) { supportFolder_ = std::move(folder); }
    void setDesktop(FolderOpener::Desktop desktop) { desktop_ = std::move(desktop); }
    void setQuit(Quit quit) { quit_ = std::move(quit); }

signals:
    void modelChanged();

private:
    QPointer<AppModel> model_;
    std::filesystem::path supportFolder_;
    FolderOpener::Desktop desktop_;
    Quit quit_;
};

} // namespace quillmet
