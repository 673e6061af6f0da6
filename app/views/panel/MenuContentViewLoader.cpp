/*
 * Finds view files among the application's Qt resources and fills the created items with values by
 * property name.
 */
#include "MenuContentViewLoader.h"

#include <QFile>
#include <QMetaProperty>
#include <QQmlProperty>

namespace quillmet {

QUrl MenuContentViewLoader::available(const QString& file) const {
    // A slash would let the name reach outside the views folder, and an empty name would test the
    // folder itself.
    if (file.isEmpty() || file.contains(QLatin1Char('/'))) return {};
    const QString path = QStringLiteral(":/qt/qml/Quillmet/Views/") + file;
    if (!QFile::exists(path)) return {};
    return QUrl(QStringLiteral("qrc") + path);
}

void MenuContentViewLoader::assign(QObject* item, const QVariantMap& values) const {
    if (item == nullptr) return;
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        // Unknown and read-only names are skipped without an error.
        QQmlProperty property(item, value.key());
        if (property.isValid() && property.isWritable()) property.write(value.value());
    }
}

} // namespace quillmet
