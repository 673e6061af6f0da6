#pragma once

#include "SettingsPane.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace quillmet {

class AppModel;
class SessionStore;
class UserDefaults;
class UsageStore;

// The settings pane as QML reads it: `model` is the AppModel, `store` the
// SessionStore, `usage` the UsageStore. Each control writes its user default
// the moment it changes (the defaults the stores read, those of `store`), and
// the pane never writes a key the user did not change. The values are read
// back from the defaults; bindings pass `revision` in to follow them (a bare
// read of it would be dropped by the QML compiler):
//     checked: settings.switchValue(modelData.key, settings.revision)
class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject* usage READ usage WRITE setUsage NOTIFY usageChanged)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

    Q_PROPERTY(QString permissionsTitle READ permissionsTitle CONSTANT)
    Q_PROPERTY(QString waitTitle READ waitTitle CONSTANT)
    Q_PROPERTY(QStringList waitLabels READ waitLabels CONSTANT)
    // -1 while the stored number matches no choice; waitText then names it.
    Q_PROPERTY(int waitIndex READ waitIndex NOTIFY changed)
    Q_PROPERTY(QString waitText READ waitText NOTIFY changed)

    Q_PROPERTY(bool claudeInstalled READ claudeInstalled NOTIFY changed)
    Q_PROPERTY(QString claudeTitle READ claudeTitle NOTIFY changed)
    Q_PROPERTY(QString claudeButton READ claudeButton NOTIFY changed)
    Q_PROPERTY(bool codexInstalled READ codexInstalled NOTIFY changed)
    Q_PROPERTY(QString codexTitle READ codexTitle NOTIFY changed)
    Q_PROPERTY(QString codexButton READ codexButton NOTIFY changed)
    Q_PROPERTY(QString codexHint READ codexHint CONSTANT)
    // The last failed install or removal, shown where the person acted; empty when none.
    Q_PROPERTY(QString installError READ installError NOTIFY changed)

    Q_PROPERTY(QString notificationsTitle READ notificationsTitle CONSTANT)
    // Rows of { title, key }.
    Q_PROPERTY(QVariantList notificationSwitches READ notificationSwitches CONSTANT)
    Q_PROPERTY(QString usageTitle READ usageTitle CONSTANT)
    Q_PROPERTY(QVariantList usageSwitches READ usageSwitches NOTIFY usageChanged)

    Q_PROPERTY(QString languageTitle READ languageTitle CONSTANT)
    Q_PROPERTY(QString languageRowTitle READ languageRowTitle CONSTANT)
    Q_PROPERTY(QStringList languageLabels READ languageLabels CONSTANT)
    // -1 for a stored text that is none of the choices; languageText then names it.
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY changed)
    Q_PROPERTY(QString languageText READ languageText NOTIFY changed)
    Q_PROPERTY(bool relaunchHint READ relaunchHint NOTIFY changed)
    Q_PROPERTY(QString relaunchText READ relaunchText CONSTANT)

    Q_PROPERTY(QString testAlertsLabel READ testAlertsLabel CONSTANT)
    Q_PROPERTY(QString testAlertsHelp READ testAlertsHelp CONSTANT)
    Q_PROPERTY(bool hasSessions READ hasSessions NOTIFY changed)
    Q_PROPERTY(QString removeFinishedLabel READ removeFinishedLabel CONSTANT)
public:
    explicit SettingsModel(QObject* parent = nullptr);

    QObject* model() const;
    void setModel(QObject* model);
    QObject* store() const;
    void setStore(QObject* store);
    QObject* usage() const;
    void setUsage(QObject* usage);
    int revision() const { return revision_; }

    QString permissionsTitle() const;
    QString waitTitle() const;
    QStringList waitLabels() const;
    int waitIndex() const;
    QString waitText() const;

    bool claudeInstalled() const;
    QString claudeTitle() const;
    QString claudeButton() const;
    bool codexInstalled() const;
    QString codexTitle() const;
    QString codexButton() const;
    QString codexHint() const;
    QString installError() const;

    QString notificationsTitle() const;
    QVariantList notificationSwitches() const;
    QString usageTitle() const;
    QVariantList usageSwitches() const;

    QString languageTitle() const;
    QString languageRowTitle() const;
    QStringList languageLabels() const;
    int languageIndex() const;
    QString languageText() const;
    bool relaunchHint() const;
    QString relaunchText() const;

    QString testAlertsLabel() const;
    QString testAlertsHelp() const;
    bool hasSessions() const;
    QString removeFinishedLabel() const;

    // The switch's stored Bool, or its default while none is stored.
    // `revision` is only the binding's dependency.
    Q_INVOKABLE bool switchValue(const QString& key, int revision = 0) const;
    // Writes the switch; a provider's switch then fetches usage at once.
    Q_INVOKABLE void setSwitch(const QString& key, bool value);
    Q_INVOKABLE void chooseWait(int index);
    Q_INVOKABLE void chooseLanguage(int index);
    // Installs the agent's hooks, or removes them while they are in.
    Q_INVOKABLE void toggleClaude();
    Q_INVOKABLE void toggleCodex();
    Q_INVOKABLE void testAlerts();
    Q_INVOKABLE void removeFinished();

signals:
    void modelChanged();
    void storeChanged();
    void usageChanged();
    void changed();

private:
    void bump();
    std::shared_ptr<UserDefaults> defaults() const;
    std::optional<SettingsView::Switch> findSwitch(const QString& key) const;
    std::optional<std::string> storedLanguage() const;

    QPointer<AppModel> model_;
    QPointer<SessionStore> store_;
    QPointer<UsageStore> usage_;
    // Decided when the pane is built: whether the Cursor editor is installed.
    std::optional<bool> cursorInstalled_;
    int revision_ = 0;
};

} // namespace quillmet
