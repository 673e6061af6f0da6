/*
 * Settles once per process whether texts come out in French or English, and gives the matching
 * locale name. The first isEnglish() runs the rule inside a call_once, on the inputs left by
 * configure() or else on the environment's languages; later reads only load atomics. So
 * configure() has to come before the first text is picked.
 */
#include "L10n.h"

#include "Text.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace quillmet {
namespace {

std::mutex inputsMutex;
std::optional<LanguageInputs> pendingInputs;
std::once_flag decided;
std::atomic<bool> english{true};
std::atomic<bool> isDecided{false};

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void decideOnce() {
    std::call_once(decided, [] {
        LanguageInputs inputs;
        {
            std::lock_guard lock(inputsMutex);
            if (pendingInputs) {
                inputs = *pendingInputs;
            } else {
                inputs.preferredLanguages = L10n::systemPreferredLanguages();
            }
        }
        // The answer is stored before the flag, so a thread that sees isDecided set also sees the
        // language; isEnglish() can then load it relaxed.
        english.store(L10n::decideEnglish(inputs), std::memory_order_release);
        isDecided.store(true, std::memory_order_release);
    });
}

} // namespace

bool L10n::decideEnglish(const LanguageInputs& inputs) {
    const auto& args = inputs.arguments;
    auto flag = std::find(args.begin(), args.end(), "--lang");
    // Any value but "fr" means English, even "--lang de"; a trailing "--lang" without a value is
    // passed over.
    if (flag != args.end() && std::next(flag) != args.end()) {
        return *std::next(flag) != "fr";
    }
    if (inputs.appLanguage) {
        if (*inputs.appLanguage == "fr") return false;
        if (*inputs.appLanguage == "en") return true;
    }
    std::string first = inputs.preferredLanguages.empty() ? "en" : inputs.preferredLanguages.front();
    // Only the first language counts, by its prefix: "fr_CA.UTF-8" gives French, "de_DE" English.
    return lowered(first).rfind("fr", 0) != 0;
}

bool L10n::configure(LanguageInputs inputs) {
    std::lock_guard lock(inputsMutex);
    if (isDecided.load(std::memory_order_acquire)) return false;
    pendingInputs = std::move(inputs);
    return true;
}

bool L10n::isEnglish() {
    if (!isDecided.load(std::memory_order_acquire)) decideOnce();
    return english.load(std::memory_order_relaxed);
}

std::string L10n::locale() { return isEnglish() ? "en_US" : "fr_FR"; }

std::vector<std::string> L10n::systemPreferredLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        for (std::string_view language : Text::nonEmptyParts(list, ':'))
            languages.emplace_back(language);
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) languages.emplace_back(value);
    }
    return languages;
}

void L10n::setEnglishForTesting(bool value) {
    // Uses up the call_once first, so that a later first read cannot overwrite the forced value.
    decideOnce();
    english.store(value, std::memory_order_relaxed);
}

} // namespace quillmet
