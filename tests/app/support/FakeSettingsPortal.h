#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariant>

#include <map>
#include <utility>

namespace quillmet::test {

// The freedesktop settings portal as org.freedesktop.portal.Settings serves
// it: ReadOne answers the value, Read the value wrapped once more, and a change
// is announced with SettingChanged. Without ReadOne it answers as an older
// portal does, with UnknownMethod.
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    // Owns the portal's name on `connection`; false when that failed.
    explicit FakeSettingsPortal(QDBusConnection connection, bool readOne = true);
    ~FakeSettingsPortal() override;
    bool registered() const { return registered_; }

    // Sets a value and announces it.
    void change(const QString& group, const QString& key, const QVariant& value);
    // Sets a value without a word, as before the first read.
    void set(const QString& group, const QString& key, const QVariant& value) {
        values_[{group, key}] = value;
    }
    int reads() const { return reads_; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    QDBusConnection connection_;
    bool readOne_;
    bool registered_ = false;
    int reads_ = 0;
    std::map<std::pair<QString, QString>, QVariant> values_;
};

} // namespace quillmet::test
