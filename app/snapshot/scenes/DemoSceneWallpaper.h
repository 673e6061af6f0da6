#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quillmet {

// The desktop wallpaper from its cache, stretched over the item. The image is
// fetched on the main thread when the fields are set, never while painting.
class DemoSceneWallpaper : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(DemoCachedWallpaper)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(double sceneWidth READ sceneWidth WRITE setSceneWidth NOTIFY changed)
    Q_PROPERTY(double sceneHeight READ sceneHeight WRITE setSceneHeight NOTIFY changed)
public:
    explicit DemoSceneWallpaper(QQuickItem* parent = nullptr);

    bool dark() const { return dark_; }
    void setDark(bool dark);
    double sceneWidth() const { return sceneWidth_; }
    void setSceneWidth(double width);
    double sceneHeight() const { return sceneHeight_; }
    void setSceneHeight(double height);

    void paint(QPainter* painter) override;

signals:
    void changed();

protected:
    void componentComplete() override;

private:
    void fetch();

    bool dark_ = false;
    double sceneWidth_ = 1024, sceneHeight_ = 576;
    bool complete_ = false;
    std::shared_ptr<const QImage> image_;
};

} // namespace quillmet
