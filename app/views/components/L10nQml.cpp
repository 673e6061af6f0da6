/*
 * Hands the process's language to QML; tr() picks between two texts the caller supplies, with no
 * catalogue.
 */
#include "L10nQml.h"

#include "L10n.h"

namespace quillmet {

bool L10nQml::english() const {
    return L10n::isEnglish();
}
QString L10nQml::locale() const {
    return QString::fromStdString(L10n::locale());
}
QString L10nQml::tr(const QString& french, const QString& english) const {
    return L10n::isEnglish() ? english : french;
}

} // namespace quillmet
