#include "TextRole.h"

#include "AppFonts.h"

namespace quillmet {

TextStyle textStyle(TextRole role) {
    const QString sans = AppFonts::sansFamily();
    const QString digits = AppFonts::digitsFamily();
    const QString mono = AppFonts::monoFamily();
    switch (role) {
    case TextRole::display:
        return {digits, 22, QFont::DemiBold, -0.6};
    case TextRole::title:
        return {sans, 13, QFont::DemiBold, -0.1};
    case TextRole::heading:
        return {sans, 12, QFont::Medium, 0};
    case TextRole::body:
        return {sans, 12, QFont::Normal, 0};
    case TextRole::caption:
        return {digits, 11, QFont::Normal, 0.1};
    case TextRole::micro:
        return {digits, 10, QFont::Medium, 0.2};
    case TextRole::mono:
        return {mono, 12, QFont::Normal, 0};
    case TextRole::monoSmall:
        return {mono, 10.5, QFont::Normal, 0};
    }
    // Reached only by a value outside the enumeration, such as a cast integer; it gets the body
    // style.
    return {sans, 12, QFont::Normal, 0};
}

QFont systemFont(double size, QFont::Weight weight, FontDesign design) {
    QFont font(design == FontDesign::monospaced         ? AppFonts::monoFamily()
               : design == FontDesign::monospacedDigits ? AppFonts::digitsFamily()
                                                        : AppFonts::sansFamily());
    font.setPointSizeF(AppFonts::pointSizeForPixels(size));
    // Roboto has no semibold cut: medium stands for it.
    if (design == FontDesign::monospacedDigits && weight == QFont::DemiBold) weight = QFont::Medium;
    font.setWeight(weight);
    font.setStyleHint(design == FontDesign::monospaced ? QFont::Monospace : QFont::SansSerif);
    // JetBrains Mono's contextual alternates join "--", "->", "=>" and "!="
    // into single signs; commands are shown as they were typed.
    if (design == FontDesign::monospaced) font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QFont textRoleFont(TextRole role) {
    const TextStyle style = textStyle(role);
    // systemFont takes a design rather than a family, so the design is found again by comparing
    // names, mono first. The display role carries the digits family, becomes monospacedDigits, and
    // so its DemiBold ends as Medium.
    const FontDesign design = style.family == AppFonts::monoFamily()     ? FontDesign::monospaced
                              : style.family == AppFonts::digitsFamily() ? FontDesign::monospacedDigits
                                                                         : FontDesign::standard;
    return systemFont(style.size, style.weight, design);
}

double textRoleTracking(TextRole role) {
    return textStyle(role).tracking;
}

QFont textRoleStyled(TextRole role) {
    QFont font = textRoleFont(role);
    font.setLetterSpacing(QFont::AbsoluteSpacing, textRoleTracking(role));
    return font;
}

} // namespace quillmet
