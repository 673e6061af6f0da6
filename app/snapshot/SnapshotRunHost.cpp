#include "SnapshotRunHost.h"

#include "Error.h"
#include "L10n.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickGraphicsDevice>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>

namespace quillmet {

// The texture the scene is drawn into and the framebuffer it is read back from,
// remade when the pixel size changes.
struct SnapshotRunHost::Target {
    // Borrowed from the context, so it is valid only as long as the context lives.
    QOpenGLFunctions* gl = nullptr;
    QSize size;
    GLuint texture = 0;
    GLuint framebuffer = 0;

    void release() {
        if (framebuffer) gl->glDeleteFramebuffers(1, &framebuffer);
        if (texture) gl->glDeleteTextures(1, &texture);
        framebuffer = texture = 0;
        size = QSize();
    }

    // Leaves either a complete target with its size recorded, or an empty one whose null size
    // makes the next grab try again.
    bool make(QSize pixels) {
        release();
        gl->glGenTextures(1, &texture);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter expects mipmaps; with a single level the texture would be
        // incomplete when sampled.
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width(), pixels.height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete || gl->glGetError() != GL_NO_ERROR) {
            release();
            return false;
        }
        size = pixels;
        return true;
    }
};

SnapshotRunHost::SnapshotRunHost()
    : context_(std::make_unique<QOpenGLContext>()), surface_(std::make_unique<QOffscreenSurface>()),
      control_(std::make_unique<QQuickRenderControl>()),
      window_(std::make_unique<QQuickWindow>(control_.get())), target_(std::make_unique<Target>()) {
    // Alpha keeps the transparent background in the picture; the scene graph uses depth and
    // stencil for ordering and clipping.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    context_->setFormat(format);
    if (!context_->create())
        throw Error(tr("aucun contexte OpenGL (il faut un écran, ou xvfb-run)",
                       "no OpenGL context (a display is needed, or xvfb-run)"));
    // Takes the format the context really got, which may differ from the one asked for, so that
    // the two are compatible.
    surface_->setFormat(context_->format());
    surface_->create();
    if (!context_->makeCurrent(surface_.get()))
        throw Error(
            tr("le contexte OpenGL n’a pas pu être activé", "the OpenGL context could not be made current"));
    target_->gl = context_->functions();
    window_->setColor(Qt::transparent);
    // Must come before initialize(), or the scene graph would make a context of its own and could
    // not draw into our texture.
    window_->setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(context_.get()));
    if (!control_->initialize())
        throw Error(tr("le rendu Qt Quick n’a pas pu démarrer", "Qt Quick rendering could not start"));
}

SnapshotRunHost::~SnapshotRunHost() {
    if (context_->makeCurrent(surface_.get())) target_->release();
    root_.reset();
    window_.reset();
    control_.reset();
}

void SnapshotRunHost::setRoot(std::unique_ptr<QQuickItem> root) {
    root_ = std::move(root);
    if (root_) root_->setParentItem(window_->contentItem());
}

QSizeF SnapshotRunHost::fittingSize() const {
    if (!root_) return {};
    return {root_->width(), root_->height()};
}

double SnapshotRunHost::backingScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// Each pass polishes, fits the window to the root and compares the watched sizes. The first pass
// can't end the loop, so a window size set in it gets another polish; eight passes bound a layout
// that never rests.
void SnapshotRunHost::layOut() {
    if (!root_) return;
    // A pass can change sizes that another pass depends on (a width given by a
    // layout wraps a text, which grows a column): a few passes reach rest.
    std::vector<QSizeF> before = watchedSizes();
    for (int pass = 0; pass < 8; ++pass) {
        // No event loop runs here, so queued layout requests are delivered by hand.
        QCoreApplication::sendPostedEvents();
        control_->polishItems();
        const QSizeF points = fittingSize();
        // Rounds up so the window doesn't cut a fraction of a point: 340.5 gives 341, while the
        // content item keeps 340.5.
        const QSize logical(static_cast<int>(std::ceil(points.width())),
                            static_cast<int>(std::ceil(points.height())));
        if (window_->size() != logical) window_->resize(logical);
        window_->contentItem()->setSize(points);
        std::vector<QSizeF> after = watchedSizes();
        if (after == before && pass > 0) break;
        before = std::move(after);
    }
}

std::vector<QSizeF> SnapshotRunHost::watchedSizes() const {
    std::vector<QSizeF> sizes;
    if (!root_) return sizes;
    sizes.push_back(root_->size());
    if (auto* content = root_->property("content").value<QQuickItem*>())
        sizes.push_back({content->width(), content->height()});
    return sizes;
}

// Any size change restarts the quiet count. With 16 ms ticks and quietMs at 100, a still view
// returns 112, after seven ticks; the limit is tested before a tick, so the last one may pass it.
int SnapshotRunHost::settle(const std::function<void(int)>& advance, int tickMs, int quietMs, int limitMs) {
    layOut();
    std::vector<QSizeF> last = watchedSizes();
    int played = 0, quiet = 0;
    while (quiet < quietMs && played < limitMs) {
        advance(tickMs);
        played += tickMs;
        layOut();
        std::vector<QSizeF> now = watchedSizes();
        quiet = now == last ? quiet + tickMs : 0;
        last = std::move(now);
    }
    return played;
}

QImage SnapshotRunHost::grab(std::optional<double> scale) {
    layOut();
    const QSizeF points = fittingSize();
    const double ratio = scale.value_or(backingScale());
    const double width = std::trunc(points.width() * ratio);
    const double height = std::trunc(points.height() * ratio);
    // Written as a negated test so that NaN sizes are refused too, before the casts to int.
    if (!(width >= 1 && height >= 1 && width <= 16384 && height <= 16384)) return {};
    const QSize pixels(static_cast<int>(width), static_cast<int>(height));
    if (!context_->makeCurrent(surface_.get())) return {};

    // The texture is kept between grabs of one pixel size, which spares a new allocation for each
    // recorded frame.
    if (target_->size != pixels) {
        if (!target_->make(pixels)) return {};
        QQuickRenderTarget target = QQuickRenderTarget::fromOpenGLTexture(target_->texture, pixels);
        target.setDevicePixelRatio(ratio);
        window_->setRenderTarget(target);
    }

    // The order is fixed: layOut has polished, sync copies the items' state to the scene graph,
    // and render draws it.
    control_->beginFrame();
    control_->sync();
    control_->render();
    control_->endFrame();

    QImage image(pixels, QImage::Format_RGBA8888_Premultiplied);
    QOpenGLFunctions* gl = target_->gl;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, target_->framebuffer);
    // Rows of four-byte pixels are always multiples of 4, so GL's rows match QImage's 32-bit
    // aligned lines.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (gl->glGetError() != GL_NO_ERROR) return {};
    // OpenGL's first row is the bottom one.
    image.mirror(false, true);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace quillmet
