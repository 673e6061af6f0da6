#include "SnapshotRun.h"

#include "DemoAwayBackgroundRenderer.h"

#include "AppModel.h"
#include "AtomicFile.h"
#include "DemoClock.h"
#include "DemoData.h"
#include "Error.h"
#include "FixedAccessibilitySettings.h"
#include "FrameRecorder.h"
#include "IslandGeometry.h"
#include "IslandModel.h"
#include "L10n.h"
#include "MenuContentView.h"
#include "Motion.h"
#include "PanelTab.h"
#include "PendingCardModel.h"
#include "Scenario.h"
#include "Snapshot.h"
#include "SnapshotAnimationDriver.h"
#include "SnapshotRunHost.h"
#include "SnapshotScratch.h"
#include "ThemeQml.h"
#include "ViewsModule.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace quillmet {
namespace {

// Says why on the error output when there is a reason.
void report(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "%s%s\n", tr("Quillmet : ", "Quillmet: "), message.c_str());
}

// Ends the process at once, as snapshot mode always does: nothing of the views
// is torn down, only the run's private folder is removed.
[[noreturn]] void end(int status, const std::string& message = {}) {
    report(message);
    SnapshotScratch::remove();
    std::fflush(nullptr);
    std::_Exit(status);
}

void later(double seconds, std::function<void()> work) {
    const auto delay = std::chrono::milliseconds(
        std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::llround(seconds * 1000)) : 0);
    QTimer::singleShot(delay, Qt::PreciseTimer, qApp, std::move(work));
}

double wallSince(std::chrono::system_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::system_clock::now() - start).count();
}

// The root of the shot: a demo desktop scene, or the wallpaper under the panel
// or the island. Owned by the caller, who must keep the engine longer.
std::unique_ptr<QQuickItem> buildRoot(QQmlEngine& engine, const Snapshot::Options& options, AppModel& model,
                                      IslandModel& island, IslandGeometry& geometry) {
    QQmlComponent component(&engine);
    QVariantMap properties{{QStringLiteral("dark"), options.dark},
                           {QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
                           {QStringLiteral("store"), QVariant::fromValue<QObject*>(&model.store())},
                           {QStringLiteral("usage"), QVariant::fromValue<QObject*>(&model.usage())}};
    if (const auto scene = Snapshot::desktopScene(options.scenario)) {
        component.setData("import Quillmet.Snapshot\nDemoDesktop {}\n",
                          QUrl(QStringLiteral("qrc:/quillmet/SnapshotScene.qml")));
        const auto [width, height] = Snapshot::desktopSceneSize(*scene);
        properties.insert(QStringLiteral("kind"), QString::fromStdString(*scene));
        properties.insert(QStringLiteral("width"), width);
        properties.insert(QStringLiteral("height"), height);
        properties.insert(QStringLiteral("clip"), true);
    } else {
        component.setData("import Quillmet.Snapshot\nSnapshotRoot {}\n",
                          QUrl(QStringLiteral("qrc:/quillmet/SnapshotHost.qml")));
        properties.insert(QStringLiteral("island"), options.layout() == Snapshot::Layout::island);
        properties.insert(QStringLiteral("islandModel"), QVariant::fromValue<QObject*>(&island));
        properties.insert(QStringLiteral("geometry"), QVariant::fromValue<QObject*>(&geometry));
        if (options.record) {
            properties.insert(QStringLiteral("frameWidth"), options.recordWidth());
            properties.insert(QStringLiteral("frameHeight"), options.recordHeight());
        }
    }
    // A component that failed to load must not be instantiated.
    if (!component.isReady()) {
        throw Error(std::string(tr("la vue n’a pas pu être chargée : ", "the view could not be loaded: ")) +
                    component.errorString().toStdString());
    }
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        throw Error(std::string(tr("la vue n’a pas pu être chargée : ", "the view could not be loaded: ")) +
                    component.errorString().toStdString());
    }
    object.release();
    return std::unique_ptr<QQuickItem>(item);
}

// Writes a tab where the panel reads it (the session store's defaults, memory
// only in this mode) and has the panel on screen show it.
void showTab(AppModel& model, QQuickItem* root, const std::string& raw) {
    // The panel's model first: it stores the tab itself and slides to it only
    // when the stored tab changes. The raw text is then written as given.
    QObject* content = root ? root->property("content").value<QObject*>() : nullptr;
    QObject* shell = content ? content->property("shell").value<QObject*>() : nullptr;
    if (shell) shell->setProperty("tab", panelTabIndex(MenuContentView::tab(raw)));
    if (auto defaults = model.store().environment().defaults)
        defaults->setValue(QString::fromLatin1(MenuContentView::tabKey), QString::fromStdString(raw));
}

// Lets the view play out what it does on coming on screen (cards sliding in,
// tiles growing to their content) ahead of time, so the first frame or the
// still shows it at rest.
void settle(SnapshotRunHost& host, SnapshotAnimationDriver& driver) {
    constexpr int quietMs = 1000; // longer than any of the views' springs
    constexpr int limitMs = 10000;
    host.settle([&driver](int ms) { driver.skip(ms); }, SnapshotAnimationDriver::tickMs, quietMs, limitMs);
}

// The texts that views redraw on a period of their own (a card's countdown)
// are redrawn now, as their last redraw would read at this moment.
void redrawClocks(QQuickItem* root) {
    if (!root) return;
    // Through the visual tree: a list's delegates are not the list's QObject
    // children, while a card's model is its card's.
    std::vector<QQuickItem*> items{root};
    while (!items.empty()) {
        QQuickItem* item = items.back();
        items.pop_back();
        for (PendingCardModel* card : item->findChildren<PendingCardModel*>(Qt::FindDirectChildrenOnly))
            card->tick();
        for (QQuickItem* child : item->childItems())
            items.push_back(child);
    }
}

} // namespace

void smoothTextInGrey() {
    // Qt Quick's scene graph reads it when it starts.
    qputenv("QSG_DISTANCEFIELD_ANTIALIASING", "gray");
}

AppModel& seedSnapshotStores(const Snapshot::Options& options, const std::vector<std::string>& arguments) {
    AppModel& model = AppModel::shared();
    SessionStore& store = model.store();
    SnapshotScratch::adopt(store.environment().journalPath);
    UsageStore& usage = model.usage();
    store.setHooksInstalled(!options.noHooks);
    DemoData::seedDemo(store, !options.noPending);
    showTab(model, nullptr, options.tab);
    const auto now = std::chrono::system_clock::now();
    usage.injectDemo(DemoData::usageSnapshots(now));
    DemoData::seedDemoJournal(store, arguments);
    if (options.islandEmptiesPending()) {
        std::vector<AgentSession> sessions;
        for (const auto& [id, session] : store.sessions())
            sessions.push_back(session);
        store.injectDemo(sessions, {}, store.stats());
    }
    if (const auto alert = options.islandAlert())
        usage.setAlerts({DemoData::alert(*DemoData::alertKind(*alert), now)});
    return model;
}

int runSnapshot(int& argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    // Refused options end the process before anything needs a display.
    try {
        Snapshot::options(arguments);
    } catch (const std::exception& refused) {
        report(refused.what());
        return 2;
    }
    // Shader effects need the OpenGL scene graph, chosen before the application exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // The background layer's frames must be identical from run to run.
    if (Snapshot::options(arguments).backgroundLayer) AwayBackgroundRenderer::prepareProcess();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmet"));
    QApplication::setApplicationVersion(QString::fromLatin1(QUILLMET_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    runSnapshotMode(arguments);
}

void runSnapshotMode(const std::vector<std::string>& arguments) {
    Snapshot::Options options;
    try {
        options = Snapshot::options(arguments);
    } catch (const std::exception& refused) {
        end(2, refused.what());
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    smoothTextInGrey();

    try {
        // 1–8: the stores and their demo data.
        AppModel& model = seedSnapshotStores(options, arguments);
        SessionStore& store = model.store();
        UsageStore& usage = model.usage();

        // 11: the away film's background layer belongs to the away film's renderer.
        if (options.backgroundLayer) {
            try {
                AwayBackgroundRenderer::render(*options.record, options.scale.value_or(1.875), options.dark);
            } catch (const std::exception& failure) {
                end(1, failure.what());
            }
            end(0);
        }

        // 12–14: the film clock, then the scenario.
        if (options.slowmo) {
            DemoClock::setSpeed(1.0 / *options.slowmo);
            Motion::speed = 1.0 / *options.slowmo;
        }
        DemoClock::setStart(std::chrono::system_clock::now());

        auto driver = std::make_unique<SnapshotAnimationDriver>();
        auto engine = std::make_unique<QQmlEngine>();
        ViewsModule::prepare(*engine);
        auto accessibility = std::make_unique<FixedAccessibilitySettings>();
        ViewsModule::setAccessibilitySettings(*engine, accessibility.get());
        if (ThemeQml* theme = ViewsModule::theme(*engine)) {
            theme->setDark(options.dark);
            theme->setFlat(true);
        }

        QQuickItem* rootItem = nullptr;
        std::unique_ptr<ScenarioPlayer> player;
        if (options.record) {
            player = std::make_unique<ScenarioPlayer>(
                store, usage, [&model, &rootItem](const std::string& raw) { showTab(model, rootItem, raw); },
                std::chrono::system_clock::now());
            player->start(Scenario::named(options.scenario), DemoClock::speed(), later);
        }

        // 15: the root, off screen.
        auto geometry = std::make_unique<IslandGeometry>(false, 0);
        auto island = std::make_unique<IslandModel>(
            store, usage, IslandModel::Environment{store.environment().clock, [](const AgentSession&) {}});
        auto host = std::make_unique<SnapshotRunHost>();
        host->setRoot(buildRoot(*engine, options, model, *island, *geometry));
        rootItem = host->root();
        settle(*host, *driver);

        // 16: the recording, or the still after the delay.
        std::unique_ptr<FrameRecorder> recorder;
        if (options.record) {
            const double wallDuration = options.duration / DemoClock::speed();
            const auto start = DemoClock::start();
            const std::optional<double> scale = options.scale;
            SnapshotRunHost* hostView = host.get();
            recorder = std::make_unique<FrameRecorder>(
                std::filesystem::path(*options.record), wallDuration, DemoClock::speed(),
                FrameRecorder::Environment{
                    [start] { return wallSince(start); },
                    [] { return DemoClock::filmTime(); },
                    [hostView, scale] { return hostView->grab(scale); },
                    later,
                    [](int status, const std::string& message) { end(status, message); },
                });
            recorder->start();
        } else {
            SnapshotRunHost* hostView = host.get();
            SnapshotAnimationDriver* animations = driver.get();
            QQuickItem* shot = host->root();
            const std::string path = options.path;
            later(options.delay, [hostView, animations, shot, path] {
                redrawClocks(shot);
                settle(*hostView, *animations);
                const QImage image = hostView->grab();
                if (image.isNull())
                    end(1, tr("l’image n’a pas pu être dessinée", "the still could not be drawn"));
                const std::string bytes = FrameRecorder::png(image);
                if (bytes.empty())
                    end(1, tr("l’image n’a pas pu être encodée", "the still could not be encoded"));
                try {
                    AtomicFile::write(path, bytes);
                } catch (const std::exception& failure) {
                    end(1, std::string(
                               tr("l’image n’a pas pu être écrite : ", "the still could not be written: ")) +
                               path + tr(" : ", ": ") + failure.what());
                }
                end(0);
            });
        }
        end(QCoreApplication::exec());
    } catch (const std::exception& failure) {
        end(1, failure.what());
    }
}

} // namespace quillmet
