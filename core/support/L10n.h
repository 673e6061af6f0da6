#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmet {

// What decides the language of the process. The core reads no user defaults:
// the application passes the stored "appLanguage" value in.
struct LanguageInputs {
    std::vector<std::string> arguments;
    std::optional<std::string> appLanguage;
    std::vector<std::string> preferredLanguages;
};

// The process-wide language choice: French or English, decided once.
class L10n {
public:
    L10n() = delete;

    // The pure rule: "--lang" first, then "appLanguage", then the system's languages.
    static bool decideEnglish(const LanguageInputs& inputs);

    // Gives the inputs for the first read of isEnglish(). Returns false when the
    // language was already decided (the call then changes nothing).
    static bool configure(LanguageInputs inputs);

    // Decided on first read, from configure()'s inputs or, without them, from the
    // system's preferred languages alone; fixed afterwards.
    static bool isEnglish();

    // "en_US" or "fr_FR", matching isEnglish().
    static std::string locale();

    // The preferred system languages on Linux: LANGUAGE (a colon-separated list),
    // then LC_ALL, LC_MESSAGES and LANG, skipping empty values.
    static std::vector<std::string> systemPreferredLanguages();

    // Tests only: forces the language of the running test process.
    static void setEnglishForTesting(bool english);
};

// Picks the French or the English form; the French text comes first.
inline const char* tr(const char* fr, const char* en) { return L10n::isEnglish() ? en : fr; }
inline std::string tr(std::string fr, std::string en) { return L10n::isEnglish() ? std::move(en) : std::move(fr); }

} // namespace quillmet
