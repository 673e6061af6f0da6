/*
 * Exposes one colour scheme to QML as read-only properties. Each object is tied at construction to
 * the light or dark set held by Theme, and its getters read from that set without copying it
 * whole. The properties are constant, so a view changes scheme by reading from another object, not
 * by waiting for a signal from this one.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "Theme.h"

namespace quillmet {

// The colours of one scheme as QML reads them: Theme.colors(dark).tertiaryFill, …
class SchemeColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by Theme.colors(dark)")
    Q_PROPERTY(bool dark READ dark CONSTANT)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor yellow READ yellow CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor gray READ gray CONSTANT)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor tertiary READ tertiary CONSTANT)
    Q_PROPERTY(QColor secondaryFill READ secondaryFill CONSTANT)
    Q_PROPERTY(QColor tertiaryFill READ tertiaryFill CONSTANT)
    Q_PROPERTY(QColor quaternaryFill READ quaternaryFill CONSTANT)
    Q_PROPERTY(QColor separator READ separator CONSTANT)
    Q_PROPERTY(QColor windowBackground READ windowBackground CONSTANT)
    Q_PROPERTY(QColor material READ material CONSTANT)
    Q_PROPERTY(QColor flatTile READ flatTile CONSTANT)
    Q_PROPERTY(QColor flatBorder READ flatBorder CONSTANT)
public:
    // Theme::colors(dark) is bound to a reference member, which cannot be pointed at another set
    // later.
    SchemeColors(bool dark, QObject* parent) : QObject(parent), dark_(dark), c_(Theme::colors(dark)) {}

    bool dark() const { return dark_; }
    // A new colour needs a field in Theme::Colors, a getter here and a Q_PROPERTY above, or QML
    // cannot see it.
    QColor blue() const { return c_.blue; }
    QColor orange() const { return c_.orange; }
    QColor red() const { return c_.red; }
    QColor yellow() const { return c_.yellow; }
    QColor green() const { return c_.green; }
    QColor gray() const { return c_.gray; }
    QColor primary() const { return c_.primary; }
    QColor secondary() const { return c_.secondary; }
    QColor tertiary() const { return c_.tertiary; }
    QColor secondaryFill() const { return c_.secondaryFill; }
    QColor tertiaryFill() const { return c_.tertiaryFill; }
    QColor quaternaryFill() const { return c_.quaternaryFill; }
    QColor separator() const { return c_.separator; }
    QColor windowBackground() const { return c_.windowBackground; }
    QColor material() const { return c_.material; }
    QColor flatTile() const { return c_.flatTile; }
    QColor flatBorder() const { return c_.flatBorder; }

private:
    bool dark_;
    // Not owned: the set must outlive this object, because every colour getter reads through it.
    const Theme::Colors& c_;
};

} // namespace quillmet
