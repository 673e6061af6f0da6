#pragma once

#include <QFont>
#include <QString>

namespace quillmet {

// The eight shared text styles, each a font and a tracking (letter spacing, in points).
enum class TextRole { display, title, heading, body, caption, micro, mono, monoSmall };

// What a role is made of.
struct TextStyle {
    QString family;
    double size; // points (logical pixels)
    QFont::Weight weight;
    double tracking; // points added after each character
};

TextStyle textStyle(TextRole role);
// The role's font without its tracking.
QFont textRoleFont(TextRole role);
double textRoleTracking(TextRole role);
// The font with its tracking applied: what every text shown in a role uses.
QFont textRoleStyled(TextRole role);

// A font given by size and weight where a view names its own: the system font
// (Inter), with monospaced digits (Roboto) or the monospaced design (JetBrains
// Mono), which draws every character as itself, with no ligature.
enum class FontDesign { standard, monospacedDigits, monospaced };
QFont systemFont(double size, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::standard);

} // namespace quillmet
