#include <gtest/gtest.h>

#include "RunProcess.h"
#include "TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quillmet::test {
namespace {

// Started where no display can be reached, the application says why in one
// line of the interface language and fails, instead of Qt's plugin abort.
TEST(Launch, WithoutADisplaySaysItNeedsADesktopSession) {
    struct Case {
        const char* language;
        const char* arguments;
        const char* line;
    };
    const Case cases[] = {
        {"en", "",
         "Quillmet needs a desktop session (X11, or Wayland with XWayland): no display can be reached.\n"},
        {"fr", "",
         "Quillmet a besoin d’une session de bureau (X11, ou Wayland avec XWayland) : aucun écran n’est "
         "joignable.\n"},
        {"en", "--snapshot",
         "Quillmet needs a desktop session (X11, or Wayland with XWayland): no display can be reached.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.arguments);
        TempDir home;
        // The message goes to standard error: the shell joins it to the output read here.
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", QUILLMET_APP_BINARY};
        if (*c.arguments != '\0') {
            argv.push_back(c.arguments);
            argv.push_back((home / "out.png").string());
        }
        const auto result = runProcess(argv,
                                       {{"HOME", home.path().string()},
                                        {"DISPLAY", ""},
                                        {"WAYLAND_DISPLAY", ""},
                                        {"QT_QPA_PLATFORM", ""},
                                        {"LANGUAGE", c.language},
                                        {"LC_ALL", ""},
                                        {"XDG_CONFIG_HOME", (home / "config").string()}},
                                       "");
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.output, c.line);
        EXPECT_FALSE(std::filesystem::exists(home / ".quillmet")) << "nothing was started";
    }
}

} // namespace
} // namespace quillmet::test
