#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "SchemeColors.h"
#include "platform/ColorScheme.h"

namespace quillmet {

// Theme for QML. `dark` is the scheme of the application's views (the island
// forces its own); `flat` is the look of snapshot mode, on when the process was
// started with "--snapshot" and a value.
class ThemeQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool flat READ flat WRITE setFlat NOTIFY flatChanged)
    Q_PROPERTY(QColor warn READ warn NOTIFY darkChanged)
    Q_PROPERTY(QColor crit READ crit NOTIFY darkChanged)
    Q_PROPERTY(QColor gauge READ gauge NOTIFY darkChanged)
public:
    explicit ThemeQml(QObject* parent = nullptr);

    bool dark() const { return dark_; }
    void setDark(bool dark);
    bool flat() const { return flat_; }
    void setFlat(bool flat);
    // From now on `dark` is the desktop's preference, live; with no preference
    // known, the application palette's. The caller keeps `scheme` alive.
    void follow(ColorScheme* scheme);
    // The application palette's window colour is dark.
    static bool paletteIsDark();

    QColor warn() const { return Theme::warn(dark_); }
    QColor crit() const { return Theme::crit(dark_); }
    QColor gauge() const { return Theme::gauge(dark_); }

    Q_INVOKABLE quillmet::SchemeColors* colors(bool dark) const { return dark ? darkColors_ : lightColors_; }
    Q_INVOKABLE QColor stateColor(int state, bool dark) const;
    Q_INVOKABLE bool hasRing(int state) const;
    // Transparent for the states without a ring.
    Q_INVOKABLE QColor ringColor(int state, bool dark) const;
    Q_INVOKABLE QColor meterFillStart(const QColor& tint) const { return Theme::meterFillStart(tint); }
    // `color` at `opacity` times its own alpha.
    Q_INVOKABLE QColor withOpacity(const QColor& color, double opacity) const;

signals:
    void darkChanged();
    void flatChanged();

protected:
    // The application palette changed: without a known preference, it decides.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyScheme();

    QPointer<ColorScheme> scheme_;
    QMetaObject::Connection schemeConnection_;
    bool dark_ = true;
    bool flat_ = false;
    SchemeColors* darkColors_;
    SchemeColors* lightColors_;
};

} // namespace quillmet
