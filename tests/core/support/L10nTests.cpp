#include "L10n.h"

#include <cstdlib>
#include <gtest/gtest.h>

using quillmet::L10n;
using quillmet::LanguageInputs;

namespace {

struct LanguageCase {
    const char* name;
    LanguageInputs inputs;
    bool english;
};
void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class LanguageRule : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageRule, Decides) {
    EXPECT_EQ(L10n::decideEnglish(GetParam().inputs), GetParam().english) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageRule,
    ::testing::Values(
        LanguageCase{"lang fr beats default en", {{"app", "--lang", "fr"}, "en", {"en-US"}}, false},
        LanguageCase{"lang de is English", {{"app", "--lang", "de"}, "fr", {"fr-FR"}}, true},
        LanguageCase{"lang FR in capitals is English", {{"--lang", "FR"}, "fr", {"fr-FR"}}, true},
        LanguageCase{"lang fr_FR is English", {{"--lang", "fr_FR"}, std::nullopt, {"fr"}}, true},
        LanguageCase{"first lang wins", {{"--lang", "fr", "--lang", "en"}, std::nullopt, {}}, false},
        LanguageCase{"lang last is ignored", {{"app", "--lang"}, "fr", {"en"}}, false},
        LanguageCase{"default en", {{}, "en", {"fr-FR"}}, true},
        LanguageCase{"system with fr-CA", {{}, "system", {"fr-CA", "en"}}, false},
        LanguageCase{"system with en-FR", {{}, "system", {"en-FR", "fr"}}, true},
        LanguageCase{"system with none", {{}, "system", {}}, true},
        LanguageCase{"FR capitals defers to system", {{}, "FR", {"fr_FR.UTF-8"}}, false},
        LanguageCase{"upper-case system tag", {{}, std::nullopt, {"FR_ca"}}, false},
        LanguageCase{"C locale is English", {{}, std::nullopt, {"C.UTF-8"}}, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(L10n, SystemLanguagesFollowTheEnvironmentOrder) {
    ::setenv("LANGUAGE", "fr_CA:en", 1);
    ::setenv("LC_ALL", "", 1);
    ::setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    ::setenv("LANG", "en_GB.UTF-8", 1);
    auto languages = L10n::systemPreferredLanguages();
    EXPECT_EQ(languages, (std::vector<std::string>{"fr_CA", "en", "de_DE.UTF-8", "en_GB.UTF-8"}));
}

TEST(L10n, DecidedOnceThenFixed) {
    // The test main decided the language already: later inputs change nothing.
    EXPECT_FALSE(L10n::configure({{"--lang", "fr"}, std::nullopt, {}}));
    EXPECT_TRUE(L10n::isEnglish());
    EXPECT_EQ(L10n::locale(), "en_US");
    EXPECT_STREQ(quillmet::tr("Bonjour", "Hello"), "Hello");
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(L10n::locale(), "fr_FR");
    EXPECT_EQ(quillmet::tr(std::string("Bonjour"), "Hello"), "Bonjour");
    L10n::setEnglishForTesting(true);
}

} // namespace
