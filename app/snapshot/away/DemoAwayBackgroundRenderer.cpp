#include "DemoAwayBackgroundRenderer.h"

#include "AtomicFile.h"
#include "DemoAway.h"
#include "Error.h"
#include "FixedAccessibilitySettings.h"
#include "FrameRecorder.h"
#include "GaussianBlur.h"
#include "L10n.h"
#include "SnapshotRunHost.h"
#include "ThemeQml.h"
#include "ViewsModule.h"

#include <QHashFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <thread>

namespace quillmet {
namespace {

std::string frameFailure(int index, const std::string& reason) {
    return std::string(tr("le fond du film n’a pas pu être rendu, image ",
                          "the film's background could not be rendered, frame ")) +
           AwayBackground::frameName(index) + tr(" : ", ": ") + reason;
}

} // namespace

QImage AwayBackgroundRenderer::blurred(const QImage& image, double radius) {
    // The negated comparison also sends a NaN radius here. The null image tells the caller to keep
    // its sharp picture.
    if (!(radius > 0.3) || image.isNull()) return {};
    // Premultiplied pixels keep the colour of transparent ones from bleeding in when neighbours
    // are averaged. The non-const bits() below detaches the copy, so the caller's image stays as
    // it was even when its format already matched.
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    GaussianBlur::blur(copy.bits(), copy.width(), copy.height(), copy.bytesPerLine(), radius);
    return copy;
}

void AwayBackgroundRenderer::prepareProcess() {
    QHashSeed::setDeterministicGlobalSeed();
}

void AwayBackgroundRenderer::render(const std::filesystem::path& folder, double scale, bool dark,
                                    int frames) {
    FrameRecorder::prepareFolder(folder);

    QQmlEngine engine;
    ViewsModule::prepare(engine);
    FixedAccessibilitySettings accessibility;
    ViewsModule::setAccessibilitySettings(engine, &accessibility);
    if (ThemeQml* theme = ViewsModule::theme(engine)) {
        theme->setDark(dark);
        theme->setFlat(true);
    }
    QQmlComponent component(&engine);
    component.setData("import Quillmet.Snapshot\nAwayBackground {}\n",
                      QUrl(QStringLiteral("qrc:/quillmet/AwayLayer.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{QStringLiteral("dark"), dark}}));
    auto* root = qobject_cast<QQuickItem*>(object.get());
    if (!root) {
        throw Error(std::string(tr("le fond du film n’a pas pu être chargé : ",
                                   "the film's background could not be loaded: ")) +
                    component.errorString().toStdString());
    }
    SnapshotRunHost host;
    host.setRoot(std::unique_ptr<QQuickItem>(static_cast<QQuickItem*>(object.release())));

    // Each frame's blur, encoding and writing; empty when done, else the reason.
    const auto finish = [folder](int index, QImage image, double radius) -> std::string {
        if (QImage soft = blurred(image, radius); !soft.isNull()) image = std::move(soft);
        const std::string bytes = FrameRecorder::png(image);
        if (bytes.empty()) return frameFailure(index, tr("encodage PNG impossible", "PNG encoding failed"));
        try {
            AtomicFile::write(folder / AwayBackground::frameName(index), bytes);
        } catch (const std::exception& failure) {
            return frameFailure(index, failure.what());
        }
        return {};
    };

    const size_t inFlight = std::max(2u, std::thread::hardware_concurrency());
    std::deque<std::future<std::string>> pending;
    const auto collect = [&pending] {
        std::string failure = pending.front().get();
        pending.pop_front();
        if (!failure.empty()) {
            // Let the frames already started end before reporting.
            for (auto& other : pending)
                other.wait();
            throw Error(failure);
        }
    };

    for (int index = 0; index < frames; ++index) {
        const double t = AwayBackground::frameTime(index);
        root->setProperty("t", t);
        QImage image = host.grab(scale);
        if (image.isNull()) {
            for (auto& other : pending)
                other.wait();
            throw Error(frameFailure(index, tr("le dessin a échoué", "drawing failed")));
        }
        if (pending.size() >= inFlight) collect();
        pending.push_back(std::async(std::launch::async, finish, index, std::move(image),
                                     AwayScript::backgroundBlur(t) * scale));
    }
    while (!pending.empty())
        collect();

    try {
        AtomicFile::write(folder / "fps.txt", AwayBackground::fpsText());
    } catch (const std::exception& failure) {
        throw Error(std::string(tr("fps.txt n’a pas pu être écrit : ", "fps.txt could not be written: ")) +
                    failure.what());
    }
}

} // namespace quillmet
