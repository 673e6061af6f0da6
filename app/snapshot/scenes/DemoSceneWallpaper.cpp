/*
 * Shows a wallpaper image taken from a cache, stretched to the item's size. The setters and
 * componentComplete lead to fetch, which swaps the image and asks for a repaint; paint only draws
 * what is held.
 */
#include "DemoSceneWallpaper.h"

#include "DemoClock.h"

#include <QPainter>

namespace quillmet {

DemoSceneWallpaper::DemoSceneWallpaper(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void DemoSceneWallpaper::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    fetch();
}

void DemoSceneWallpaper::setSceneWidth(double width) {
    if (width == sceneWidth_) return;
    sceneWidth_ = width;
    fetch();
}

void DemoSceneWallpaper::setSceneHeight(double height) {
    if (height == sceneHeight_) return;
    sceneHeight_ = height;
    fetch();
}

void DemoSceneWallpaper::componentComplete() {
    QQuickPaintedItem::componentComplete();
    complete_ = true;
    fetch();
}

void DemoSceneWallpaper::fetch() {
    // Until the item is complete the setters just store their values, so setting three properties
    // at creation costs one fetch.
    if (!complete_) return;
    image_ = DemoWallpaperCache::image(dark_, sceneWidth_, sceneHeight_);
    emit changed();
    update();
}

void DemoSceneWallpaper::paint(QPainter* painter) {
    if (!image_ || image_->isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), *image_);
}

} // namespace quillmet
