/*
 * Paints the demo's terminal window for one moment of film time: shadows, body, title bar, prompt
 * row and script lines. A changed property schedules a repaint, and paint draws through
 * paintWindow either directly or into a bitmap that it then blurs. The picture depends on more
 * than the properties: paintWindow remembers from one drawing to the next when lines appeared,
 * which row they held and which are fading out, so each call also updates that memory.
 */
#include "DemoSceneTerminal.h"

#include "AppFonts.h"
#include "DemoClock.h"
#include "DemoScene.h"
#include "GaussianBlur.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmet {
namespace {

QFont font(const QString& family, double pixels, QFont::Weight weight = QFont::Normal) {
    QFont result(family);
    result.setPointSizeF(AppFonts::pointSizeForPixels(pixels));
    result.setWeight(weight);
    return result;
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Draws `text` from `origin` (on its baseline) in `mono`. The mono face has no
// "⎿", so that corner is drawn as two strokes in one character cell.
void drawMono(QPainter& painter, QPointF origin, const QString& text, const QFont& mono) {
    const QFontMetricsF metrics(mono);
    const double cell = metrics.horizontalAdvance(QLatin1Char('M'));
    // The corner is drawn before each part except the first. Text that begins with it splits into
    // an empty part, which takes no room, and the rest, which starts one cell further on.
    const QStringList parts = text.split(QChar(0x23BF));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            painter.save();
            painter.setPen(QPen(painter.pen().color(), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            // Measured up from the baseline: with a cell and an ascent of 10 and an origin of (0,
            // 100), the stroke runs from (3.5, 91) down to (3.5, 98) and right to (10, 98).
            const double x = origin.x() + cell * 0.35, top = origin.y() - metrics.ascent() * 0.9,
                         bottom = origin.y() - metrics.ascent() * 0.2;
            painter.drawPolyline(QPolygonF{{x, top}, {x, bottom}, {origin.x() + cell, bottom}});
            painter.restore();
            origin.rx() += cell;
        }
        painter.drawText(origin, parts[i]);
        origin.rx() += metrics.horizontalAdvance(parts[i]);
    }
}

} // namespace

QFont DemoSceneTerminal::monoFont(double pixels) {
    QFont mono = font(AppFonts::monoFamily(), pixels);
    // The mono face joins "->" into an arrow; a terminal shows what was typed.
    mono.setStyleStrategy(QFont::PreferNoShaping);
    return mono;
}

double DemoSceneTerminal::lineOpacity(double t, double shownAt, std::optional<double> leftAt) {
    // Shown at 2.0, a line is at 0.5 by 2.175 and full from 2.35. A `shownAt` of minus infinity
    // clamps to 1, full at once.
    const double in = std::clamp((t - shownAt) / fadeIn, 0.0, 1.0);
    if (!leftAt) return in;
    // The smaller of the two ramps, so a line that leaves while still fading in does not jump to
    // full opacity first.
    return std::min(in, std::clamp(1 - (t - *leftAt) / fadeOut, 0.0, 1.0));
}

DemoSceneTerminal::DemoSceneTerminal(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The colour properties are written straight to their members and have no setter, so the
    // repaint hangs on the signal.
    connect(this, &DemoSceneTerminal::changed, this, [this] { update(); });
}

void DemoSceneTerminal::setT(double t) {
    if (t == t_) return;
    t_ = t;
    emit changed();
}

void DemoSceneTerminal::setWorking(bool working) {
    if (working == working_) return;
    working_ = working;
    emit changed();
}

void DemoSceneTerminal::setAllowed(bool allowed) {
    if (allowed == allowed_) return;
    allowed_ = allowed;
    emit changed();
}

void DemoSceneTerminal::setBlur(double blur) {
    if (blur == blur_) return;
    blur_ = blur;
    emit changed();
}

void DemoSceneTerminal::paint(QPainter* painter) {
    // An item of 720 × 500 leaves a window of 600 × 380.
    const QRectF window(windowMargin, windowMargin, width() - 2 * windowMargin, height() - 2 * windowMargin);
    if (window.width() <= 0 || window.height() <= 0) return;
    // Written as a negation so that a NaN blur is also drawn sharp.
    if (!(blur_ > 0)) {
        paintWindow(*painter, window);
        return;
    }
    // Blurred: drawn into a bitmap with a transparent border, blurred there.
    const double ratio = this->window() ? this->window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so that a fractional last pixel is kept: 401 points at a ratio of 1.25 need 502
    // pixels.
    QImage image(
        QSize(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // This painter ends with the block, before the blur works on the image's pixels.
        QPainter offscreen(&image);
        offscreen.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        offscreen.scale(ratio, ratio);
        paintWindow(offscreen, window);
    }
    // The bitmap is in device pixels, so a blur of 6 points at a ratio of 2 becomes 12.
    GaussianBlur::blur(image.bits(), image.width(), image.height(), image.bytesPerLine(), blur_ * ratio, 4);
    // Set only after drawing: a painter opened on an image with a ratio scales by itself, and the
    // scale above would then count twice.
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), image);
}

void DemoSceneTerminal::paintWindow(QPainter& painter, const QRectF& window) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);

    // Shadows, farthest first.
    struct Plate {
        double grow, down, opacity;
    };
    // The farthest plate reaches 20 + 22 = 42 points below the window, inside the margin of 60.
    // Where plates overlap their opacities add up, which darkens the shadow towards the window.
    for (const Plate& plate : {Plate{20, 22, 0.04}, Plate{12, 16, 0.06}, Plate{6, 10, 0.06}}) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(plate.opacity)));
        painter.drawPath(rounded(
            window.adjusted(-plate.grow, -plate.grow, plate.grow, plate.grow).translated(0, plate.down), 12));
    }

    const QPainterPath outline = rounded(window, 12);
    // Holds until the inner border, so long lines are cut at the rounded edge. The shadows lie
    // outside it and have to come before.
    painter.setClipPath(outline);
    painter.setBrush(QColor::fromRgbF(0.11f, 0.11f, 0.14f, 0.96f));
    painter.drawPath(outline);

    // Title bar.
    const QColor lights[] = {QColor::fromRgbF(1, 0.37f, 0.34f), QColor::fromRgbF(1, 0.74f, 0.18f),
                             QColor::fromRgbF(0.16f, 0.79f, 0.25f)};
    // The lights start at 14, 34 and 54 and end at 66. The title keeps 8 more points clear on both
    // sides, which leaves it centred in the window.
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(lights[i]);
        painter.drawEllipse(QRectF(window.left() + 14 + i * 20, window.top() + 11, 12, 12));
    }
    painter.setFont(font(AppFonts::sansFamily(), 12.5, QFont::Medium));
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.55f));
    painter.drawText(
        QRectF(window.left() + 14 + 52 + 8, window.top(), window.width() - 2 * (14 + 52 + 8), 34),
        Qt::AlignCenter,
        QString::fromUtf8(DemoTerminal::title.data(), static_cast<qsizetype>(DemoTerminal::title.size())));

    // Content.
    const auto script = working_ ? DemoTerminal::Script::working : DemoTerminal::Script::permission;
    const QFont mono = monoFont(14.5);
    const QFontMetricsF metrics(mono);
    painter.setFont(mono);
    const double left = window.left() + 20;
    double y = window.top() + 34 + 12;

    // The prompt row.
    const double rowHeight =
        std::max(metrics.height(), script == DemoTerminal::Script::permission ? 16.0 : 0.0);
    // In the permission script the row is at least as tall as the 16-point caret; text 14 points
    // high then starts 1 point down.
    const double textTop = y + (rowHeight - metrics.height()) / 2;
    const QColor purple = QColor::fromRgbF(static_cast<float>(DemoPalette::purple.red),
                                           static_cast<float>(DemoPalette::purple.green),
                                           static_cast<float>(DemoPalette::purple.blue), 0.9f);
    painter.setPen(purple);
    painter.drawText(QPointF(left, textTop + metrics.ascent()), QStringLiteral(">"));
    double x = left + metrics.horizontalAdvance(QStringLiteral(">")) + 8;
    const QString prompt = qt(DemoTerminal::shownPrompt(script, t_));
    painter.setPen(ink_);
    painter.drawText(QPointF(x, textTop + metrics.ascent()), prompt);
    if (DemoTerminal::hasCaret(script, t_)) {
        // After an empty prompt the caret stands where the first character will come, as the gap
        // behind ">" is already in x.
        if (!prompt.isEmpty()) x += metrics.horizontalAdvance(prompt) + 8;
        if (DemoTerminal::caretVisible(script, t_)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink_);
            painter.drawRect(QRectF(x, y + (rowHeight - 16) / 2, 8, 16));
        }
    }
    y += rowHeight + 8;

    // The lines whose time has come, each fading in from when it first shows.
    const auto colour = [this](DemoTerminal::Ink ink) {
        switch (ink) {
        case DemoTerminal::Ink::dim:
            return dim_;
        case DemoTerminal::Ink::ink:
            return ink_;
        case DemoTerminal::Ink::green:
            return green_;
        case DemoTerminal::Ink::amber:
            return amber_;
        }
        return ink_;
    };
    const auto lines = DemoTerminal::visibleLines(script, allowed_, t_);
    // Film time going back (a scene held at an earlier moment) starts afresh.
    if (drawn_ && t_ < lastT_) {
        shownAt_.clear();
        leaving_.clear();
        rowOf_.clear();
        drawn_ = false;
    }
    // Looks for lines that were on screen at the last drawing and are no longer visible.
    for (auto it = shownAt_.begin(); it != shownAt_.end();) {
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const auto& shown) { return shown.id == it->first; });
        if (line != lines.end()) {
            ++it;
            continue;
        }
        // Gone: it fades out where it stood.
        const auto row = rowOf_.find(it->first);
        // The line is missing from the visible ones, so its text is looked up in the script's
        // lines for the opposite `allowed_`. If it is not there either, it disappears without a
        // fade.
        const auto all = DemoTerminal::lines(script, !allowed_);
        const auto was =
            std::find_if(all.begin(), all.end(), [&](const auto& l) { return l.id == it->first; });
        if (row != rowOf_.end() && was != all.end()) leaving_.push_back({*was, row->second, it->second, t_});
        it = shownAt_.erase(it);
    }
    // Also dropped when the same line is shown again, which would otherwise be drawn twice.
    std::erase_if(leaving_, [this](const Leaving& gone) {
        return lineOpacity(t_, gone.shownAt, gone.leftAt) <= 0 ||
               std::any_of(shownAt_.begin(), shownAt_.end(),
                           [&](const auto& shown) { return shown.first == gone.line.id; });
    });
    const double rowTop = y;
    // With a line height of 18 the rows start 7, 32 and 57 points below rowTop.
    const auto rowY = [&](size_t row) {
        return rowTop + static_cast<double>(row) * (7 + metrics.height()) + 7;
    };
    const auto drawLine = [&](const DemoTerminal::Line& line, double top, double opacity) {
        painter.setOpacity(opacity);
        const double baseline = top + metrics.ascent();
        if (line.bullet) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour(*line.bullet));
            painter.drawEllipse(QRectF(left, baseline + 1 - 7, 7, 7));
        }
        painter.setPen(colour(line.color));
        // Indented by the bullet's width and gap even without a bullet, so the texts line up.
        drawMono(painter, QPointF(left + 7 + 8, baseline), qt(line.text), mono);
        painter.setOpacity(1);
    };
    // Drawn first, so a line that takes over the row lies on top of the one fading out.
    for (const Leaving& gone : leaving_)
        drawLine(gone.line, rowY(gone.row), lineOpacity(t_, gone.shownAt, gone.leftAt));
    rowOf_.clear();
    for (size_t row = 0; row < lines.size(); ++row) {
        const auto& line = lines[row];
        // try_emplace keeps the time of a line already known. A new one gets the current time and
        // so starts at opacity 0, except at the first drawing.
        const double since =
            shownAt_.try_emplace(line.id, drawn_ ? t_ : -std::numeric_limits<double>::infinity())
                .first->second;
        rowOf_[line.id] = row;
        drawLine(line, rowY(row), lineOpacity(t_, since));
    }
    lastT_ = t_;
    drawn_ = true;

    // The inner border.
    painter.setClipping(false);
    // Inset by half the pen's width, so the stroke stays within the window's edge; the radius
    // shrinks by the same 0.3.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.1f), 0.6));
    painter.drawPath(rounded(window.adjusted(0.3, 0.3, -0.3, -0.3), 11.7));
    painter.restore();
}

} // namespace quillmet
