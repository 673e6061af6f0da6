// DemoWallpaperCache::image: declared with the film clock, defined here because
// rendering the wallpaper needs Qt Quick.
#include "DemoClock.h"
#include "Error.h"
#include "SnapshotRunHost.h"
#include "ViewsModule.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace quillmet {

std::shared_ptr<const QImage> DemoWallpaperCache::image(bool dark, double width, double height) {
    auto& images = cache();
    const std::string name = key(dark, width);
    if (const auto found = images.find(name); found != images.end()) return found->second;

    QImage rendered;
    try {
        QQmlEngine engine;
        ViewsModule::prepare(engine);
        QQmlComponent component(&engine);
        component.setData("import Quillmet.Snapshot\nDemoWallpaper2 {}\n",
                          QUrl(QStringLiteral("qrc:/quillmet/DemoWallpaperCache.qml")));
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{QStringLiteral("dark"), dark},
                                                   {QStringLiteral("width"), width},
                                                   {QStringLiteral("height"), height}}));
        if (qobject_cast<QQuickItem*>(object.get())) {
            SnapshotRunHost host;
            host.setRoot(std::unique_ptr<QQuickItem>(static_cast<QQuickItem*>(object.release())));
            rendered = host.grab(pixelScale(width));
        }
    } catch (const std::exception&) {
        // No wallpaper: the scene shows none, and that is cached too.
    }
    auto image = std::make_shared<const QImage>(std::move(rendered));
    images.emplace(name, image);
    return image;
}

} // namespace quillmet
