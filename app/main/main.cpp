// The application's entry: snapshot mode or the normal start, which creates the
// shared app model, starts its services and then the two on-screen controllers,
// the status item with its panel and the island.

#include <QApplication>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "AppModel.h"
#include "DescriptorLimit.h"
#include "HeapTrim.h"
#include "IslandController.h"
#include "L10n.h"
#include "SingleInstance.h"
#include "Snapshot.h"
#include "SnapshotRun.h"
#include "StatusBarController.h"
#include "platform/UserDefaults.h"

namespace {

using namespace quillmet;

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The panel and the island place their own windows, which a Wayland
// compositor does not allow: under Wayland the application runs through
// XWayland. A platform chosen explicitly (other than Wayland) is kept.
void preferX11() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const bool wayland =
        (session != nullptr && std::strcmp(session, "wayland") == 0) || isSet("WAYLAND_DISPLAY");
    if (!wayland) return;
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen == nullptr || *chosen == '\0' || std::strncmp(chosen, "wayland", 7) == 0) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
}

// Whether Qt can reach a display. A platform that needs none (offscreen, vnc)
// counts as chosen on purpose.
bool hasDisplay() {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) return true;
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen == nullptr || *chosen == '\0') return false;
    return std::strncmp(chosen, "xcb", 3) != 0 && std::strncmp(chosen, "wayland", 7) != 0;
}

// Mesa's software rasteriser (virtual machines, remote desktops) splits every
// frame over one thread per core by default; for windows as small as the panel
// and the island the hand-off costs more than it saves (about half the
// drawing time under Xvfb), so each window's own render thread rasterises its
// frames itself. A choice made in the environment is kept, and other drivers
// ignore the variable.
void preferRasterisingInTheRenderThread() {
    ::setenv("LP_NUM_THREADS", "0", 0);
}

// The language is fixed for the process before any text is made.
void chooseLanguage(const std::vector<std::string>& arguments) {
    std::optional<std::string> appLanguage;
    // Snapshot mode only reads: a damaged settings file is the live app's to set aside and tell.
    const QVariant stored = Snapshot::isActive(arguments)
                                ? UserDefaults::readValues(UserDefaults::standardFile()).value("appLanguage")
                                : UserDefaults::standard()->value(QStringLiteral("appLanguage"));
    if (stored.typeId() == QMetaType::QString) appLanguage = stored.toString().toStdString();
    L10n::configure({arguments, appLanguage, L10n::systemPreferredLanguages()});
}

// Ends the process with no teardown of its own: requests still held are
// dropped with it, and their agents then ask in their terminals. The settings'
// last changes, still on their way to the file, are written first.
[[noreturn]] void end(int code) {
    UserDefaults::standard()->flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

int main(int argc, char** argv) {
    // Every held request and every stranger's connection costs a descriptor:
    // the usual soft limit of 1024 must not be what ends the process.
    DescriptorLimit::raise();
    DescriptorLimit::growTable();
    const std::vector<std::string> arguments(argv, argv + argc);
    chooseLanguage(arguments);

    // Without a display Qt would abort with a message about its plugins.
    if (!hasDisplay()) {
        std::fprintf(stderr, "%s\n",
                     tr("Quillmet a besoin d’une session de bureau (X11, ou Wayland avec XWayland) : "
                        "aucun écran n’est joignable.",
                        "Quillmet needs a desktop session (X11, or Wayland with XWayland): no display can be "
                        "reached."));
        return 1;
    }

    // Snapshot mode replaces the whole start: no server, no status item, no island.
    if (Snapshot::isActive(arguments)) {
        return runSnapshot(argc, argv);
    }

    preferX11();
    preferRasterisingInTheRenderThread();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmet"));
    QApplication::setApplicationVersion(QString::fromLatin1(QUILLMET_VERSION));
    // No main window: closing the panel or the island never ends the application.
    QApplication::setQuitOnLastWindowClosed(false);

    try {
        // Before any service: a second launch only hands over and ends, so it
        // never starts a second hook server.
        SingleInstance instance;
        if (instance.start() == SingleInstance::Role::handedOver) end(0);

        AppModel& model = AppModel::shared();
        model.start();
        // After the start, so the install flags and the server state are set
        // when the status item first draws.
        StatusBarController statusBar(model);
        IslandController island(model.store(), model.usage());
        HeapTrim trim(model.store());
        QObject::connect(&instance, &SingleInstance::activationRequested, &statusBar,
                         &StatusBarController::bringForward);
        end(application.exec());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Quillmet: %s\n", error.what());
        end(1);
    }
}
