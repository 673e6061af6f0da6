#pragma once

#include <QImage>

#include <filesystem>

namespace quillmet {

// Renders the away film's background layer: frame i at film time i / 60 is
// drawn off screen, blurred by the script's radius and written as
// "frame_%05d.png", then "fps.txt" holds "60.0". Frames are drawn one after
// the other on the main thread; blurring, encoding and writing run in
// parallel, each frame to the same bytes on every run.
class AwayBackgroundRenderer {
public:
    AwayBackgroundRenderer() = delete;

    // A blurred copy of `image` with its edges extended outward; a null image
    // when the radius (pixels) is 0.3 or less.
    static QImage blurred(const QImage& image, double radius);

    // Call first thing in a process that renders the layer, before the
    // application object and its fonts exist: Qt's hash tables (the font and
    // glyph caches among them) then lay out alike in every process, so text
    // lands on the same pixels from run to run. Without it the frames are
    // identical within one process only.
    static void prepareProcess();

    // Needs a QGuiApplication and an OpenGL display. `frames` is the number of
    // frames from frame 0 (the whole layer by default). The folder is prepared
    // as for any recording (FrameRecorder::prepareFolder). Throws Error, naming
    // the folder or the frame, when it cannot be prepared or a frame cannot be
    // drawn, encoded or written: a layer with a gap would join wrongly with the
    // foreground.
    static void render(const std::filesystem::path& folder, double scale, bool dark, int frames = 936);
};

} // namespace quillmet
