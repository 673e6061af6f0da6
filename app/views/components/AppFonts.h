#pragma once

#include <QString>
#include <QStringList>

namespace quillmet {

// The typefaces of the views, loaded from their files at start so that nothing
// depends on the desktop's font configuration.
//  - Inter stands for the system font.
//  - Roboto carries the roles with monospaced digits: its digits are tabular by
//    default, and tabular figures cannot be switched on in Inter here.
//  - JetBrains Mono is the monospaced design.
//  - Material Design Icons holds the symbols (see GlyphTable).
class AppFonts {
public:
    AppFonts() = delete;

    // Adds every font file once per process; later calls do nothing. Throws
    // Error naming the first file that is missing or unreadable.
    static void load();

    static QString sansFamily();   // "Inter"
    static QString digitsFamily(); // "Roboto"
    static QString monoFamily();   // "JetBrains Mono"
    static QString symbolFamily(); // "Material Design Icons"

    // The files load() adds, for the install checks.
    static QStringList files();

    // Qt sizes fonts in points at the screen's logical resolution; the views
    // measure in logical pixels (the platform's points). The point size that
    // renders `pixels` tall at the primary screen's logical DPI (96 without one).
    static double pointSizeForPixels(double pixels);
};

} // namespace quillmet
