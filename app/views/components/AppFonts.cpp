/*
 * Names the font families used by the views, registers their files from the system's font
 * directories and converts pixel sizes to points. load() needs a running QGuiApplication, as Qt's
 * font database does.
 */
#include "AppFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include "Error.h"
#include "L10n.h"

namespace quillmet {

QString AppFonts::sansFamily() {
    return QStringLiteral("Inter");
}
QString AppFonts::digitsFamily() {
    return QStringLiteral("Roboto");
}
QString AppFonts::monoFamily() {
    return QStringLiteral("JetBrains Mono");
}
QString AppFonts::symbolFamily() {
    return QStringLiteral("Material Design Icons");
}

QStringList AppFonts::files() {
    const QString inter = QStringLiteral("/usr/share/fonts/opentype/inter/Inter-");
    const QString roboto = QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-");
    const QString mono = QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-");
    return {
        inter + "Regular.otf",
        inter + "Medium.otf",
        inter + "SemiBold.otf",
        inter + "Bold.otf",
        inter + "Light.otf",
        roboto + "Regular.ttf",
        roboto + "Medium.ttf",
        roboto + "Bold.ttf",
        mono + "Regular.ttf",
        mono + "Medium.ttf",
        mono + "SemiBold.ttf",
        QStringLiteral(
            "/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf"),
    };
}

void AppFonts::load() {
    static bool loaded = false;
    if (loaded) return;
    for (const QString& file : files()) {
        // Qt reports failure with -1. The first such file ends the loading with an exception, and
        // since `loaded` is still false, a later call starts again from the first file.
        if (QFontDatabase::addApplicationFont(file) < 0) {
            throw Error(tr("Police introuvable : ", "Font not found: ") + file.toStdString());
        }
    }
    loaded = true;
}

double AppFonts::pointSizeForPixels(double pixels) {
    double dpi = 96.0;
    if (qGuiApp) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
    }
    // Also catches NaN, and keeps the division below from a zero.
    if (!(dpi > 0)) dpi = 96.0;
    // A point is 1/72 inch: 12 pixels are 9 points at 96 dpi and 6 at 144.
    return pixels * 72.0 / dpi;
}

} // namespace quillmet
