/*
 * Lets QML ask for role fonts and tracking by integer. Role calls pass through toRole and on to
 * the TextRole functions; calls by size and weight go to systemFont, each with a fixed design.
 */
#include "TextRoleQml.h"

#include "AppFonts.h"
#include "TextRole.h"

namespace quillmet {
namespace {

// The cast needs both enumerations in the same order. A number outside them, such as -1 or 8,
// becomes body.
TextRole toRole(int role) {
    return role >= TextRoleQml::Display && role <= TextRoleQml::MonoSmall ? static_cast<TextRole>(role)
                                                                          : TextRole::body;
}

} // namespace

// Compares the last values only, so the order in between must be kept by hand.
static_assert(static_cast<int>(TextRole::monoSmall) == TextRoleQml::MonoSmall);

QFont TextRoleQml::font(int role) const {
    return textRoleFont(toRole(role));
}
double TextRoleQml::tracking(int role) const {
    return textRoleTracking(toRole(role));
}
QFont TextRoleQml::styled(int role) const {
    return textRoleStyled(toRole(role));
}
double TextRoleQml::pointSize(double pixels) const {
    return AppFonts::pointSizeForPixels(pixels);
}

QFont TextRoleQml::system(double size, int weight) const {
    return systemFont(size, static_cast<QFont::Weight>(weight), FontDesign::standard);
}
QFont TextRoleQml::systemDigits(double size, int weight) const {
    return systemFont(size, static_cast<QFont::Weight>(weight), FontDesign::monospacedDigits);
}
QFont TextRoleQml::monospaced(double size, int weight) const {
    return systemFont(size, static_cast<QFont::Weight>(weight), FontDesign::monospaced);
}

} // namespace quillmet
