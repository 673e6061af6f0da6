#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quillmet {

// TextRole for QML: `font: TextRole.styled(TextRole.Caption)`. RoleText applies it.
class TextRoleQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TextRole)
    QML_SINGLETON
public:
    // In the order of quillmet::TextRole.
    enum Role { Display, Title, Heading, Body, Caption, Micro, Mono, MonoSmall };
    Q_ENUM(Role)

    using QObject::QObject;

    // The font without its tracking, the tracking, and the font with it.
    Q_INVOKABLE QFont font(int role) const;
    Q_INVOKABLE double tracking(int role) const;
    Q_INVOKABLE QFont styled(int role) const;
    // The point size that renders `pixels` logical pixels tall, for fonts given by size.
    Q_INVOKABLE double pointSize(double pixels) const;
    // A font a view gives by size (points) and weight (Font.Medium, …): the system
    // font, with monospaced digits, or in the monospaced design.
    Q_INVOKABLE QFont system(double size, int weight = QFont::Normal) const;
    Q_INVOKABLE QFont systemDigits(double size, int weight = QFont::Normal) const;
    Q_INVOKABLE QFont monospaced(double size, int weight = QFont::Normal) const;
};

} // namespace quillmet
