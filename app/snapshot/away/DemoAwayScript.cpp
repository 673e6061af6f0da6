/*
 * Converts the film's C++ values into types that QML can read: structs become maps, vectors become
 * lists and std::string becomes QString. The object keeps no state of its own; each answer is
 * built afresh from the arguments. There are no change signals, so a QML binding is renewed
 * through its arguments, mainly the film time. The map keys are a contract with the QML side: a
 * key renamed here reads there as undefined, with no compile error.
 */
#include "DemoAwayScript.h"

#include "DemoAway.h"

#include <QColor>

#include <algorithm>

namespace quillmet {
namespace {

// fromStdString reads the bytes as UTF-8, so accents and symbols come through whole.
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// An index outside the three applications reads as the last one, as the caption does.
const AwayScript::App& app(int index) {
    const auto& list = AwayScript::appNames();
    // The size is made signed before 1 is taken off, so it can be compared with a negative index.
    // With three entries, 7 is held to 2 and -1 to 0. The list must hold at least one entry,
    // because clamp needs an upper bound that is not below the lower one.
    return list[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(list.size()) - 1))];
}

// Channels are fractions from 0 to 1, as fromRgbF expects, not bytes from 0 to 255.
QColor color(const DemoPalette::Color& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.opacity));
}

} // namespace

QVariantMap DemoAwayScript::camera(double t) const {
    // The nested anchor point is flattened into two numbers, so QML can bind each axis separately.
    const auto camera = AwayScript::camera(t);
    return {{QStringLiteral("zoom"), camera.zoom},
            {QStringLiteral("anchorX"), camera.anchor.x},
            {QStringLiteral("anchorY"), camera.anchor.y}};
}

QVariantList DemoAwayScript::apps(double t) const {
    QVariantList list;
    // The order of the source list is kept, because it carries the stacking of the windows.
    for (const auto& window : AwayScript::apps(t))
        list.push_back(QVariantMap{{QStringLiteral("app"), window.app},
                                   {QStringLiteral("opacity"), window.opacity},
                                   {QStringLiteral("scale"), window.scale}});
    return list;
}

double DemoAwayScript::banner(double t) const {
    return AwayScript::banner(t);
}

double DemoAwayScript::bannerShift(double b) const {
    return AwayOverlay::bannerShift(b);
}

double DemoAwayScript::bannerOpacity(double b) const {
    return AwayOverlay::bannerOpacity(b);
}

double DemoAwayScript::cursorOpacity(double t) const {
    return AwayScript::cursorOpacity(t);
}

int DemoAwayScript::frontApp(double t) const {
    return AwayScript::frontApp(t);
}

// Goes through app(), so an index out of range still gives a name; appMenus and appTitle do the
// same.
QString DemoAwayScript::appName(int index) const {
    return text(app(index).name);
}

QStringList DemoAwayScript::appMenus(int index) const {
    QStringList menus;
    for (const auto& menu : app(index).menus)
        menus.push_back(text(menu));
    return menus;
}

QString DemoAwayScript::appTitle(int index) const {
    return text(app(index).title);
}

// Here the index goes to AwayOverlay::caption as it is, without the clamp in app().
QString DemoAwayScript::captionSymbol(int index) const {
    return text(AwayOverlay::caption(index).symbol);
}

QString DemoAwayScript::captionText(int index) const {
    return text(AwayOverlay::caption(index).text);
}

QPointF DemoAwayScript::cursorCenter(double t, QPointF press) const {
    // The press point is supplied by the caller on each call, so the path can end at a button's
    // measured place instead of the fixed default.
    const ScenePoint point = AwayCursor::center(t, {press.x(), press.y()});
    return {point.x, point.y};
}

QPointF DemoAwayScript::defaultPress() const {
    return {AwayCursor::pressPoint.x, AwayCursor::pressPoint.y};
}

double DemoAwayScript::cursorScale(double t) const {
    return AwayCursor::scale(t);
}

QVariantList DemoAwayScript::ridges(double t) const {
    QVariantList list;
    // The keys match the property names of the Ridge QML element, so each entry can be bound to
    // one item field by field.
    for (const Ridge& ridge : FilmPlayer::ridges(t))
        list.push_back(QVariantMap{{QStringLiteral("phase"), ridge.phase},
                                   {QStringLiteral("waves"), ridge.waves},
                                   {QStringLiteral("amplitude"), ridge.amplitude},
                                   {QStringLiteral("base"), ridge.base}});
    return list;
}

QPointF DemoAwayScript::sunOffset(double t) const {
    const ScenePoint offset = FilmPlayer::sunOffset(t);
    return {offset.x, offset.y};
}

double DemoAwayScript::playerProgress(double t) const {
    return FilmPlayer::progress(t);
}

QString DemoAwayScript::playerElapsed(double t) const {
    return text(FilmPlayer::elapsed(t));
}

QVariantList DemoAwayScript::messages(double t) const {
    QVariantList list;
    // The initial and the opacity are not stored in the message: they are worked out here from its
    // name and from t. Each map is therefore a snapshot for this t, and a fade advances only when
    // the list is asked for again.
    for (const auto& message : ChatApp::visibleMessages(t))
        list.push_back(QVariantMap{{QStringLiteral("id"), message.id},
                                   {QStringLiteral("name"), text(message.name)},
                                   {QStringLiteral("initial"), text(ChatApp::initial(message.name))},
                                   {QStringLiteral("color"), color(message.color)},
                                   {QStringLiteral("text"), text(message.text)},
                                   {QStringLiteral("opacity"), ChatApp::messageOpacity(message, t)}});
    return list;
}

bool DemoAwayScript::typingVisible(double t) const {
    return ChatApp::typingVisible(t);
}

QStringList DemoAwayScript::channels() const {
    QStringList list;
    for (const auto& channel : ChatApp::channels())
        list.push_back(text(channel));
    return list;
}

QVariantList DemoAwayScript::stars(double t) const {
    QVariantList list;
    for (const auto& star : RunnerGame::stars(t))
        list.push_back(QVariantMap{{QStringLiteral("x"), star.center.x},
                                   {QStringLiteral("y"), star.center.y},
                                   {QStringLiteral("opacity"), star.opacity}});
    return list;
}

QVariantList DemoAwayScript::buildings(double t) const {
    QVariantList list;
    for (const auto& building : RunnerGame::buildings(t))
        list.push_back(
            QVariantMap{{QStringLiteral("x"), building.x}, {QStringLiteral("height"), building.height}});
    return list;
}

QVariantList DemoAwayScript::obstacles(double t) const {
    QVariantList list;
    // Bare numbers rather than maps: QML reads the entry itself as x.
    for (double x : RunnerGame::obstacles(t))
        list.push_back(x);
    return list;
}

QVariantMap DemoAwayScript::runner(double t) const {
    const auto runner = RunnerGame::runner(t);
    return {{QStringLiteral("x"), runner.center.x},
            {QStringLiteral("y"), runner.center.y},
            {QStringLiteral("jump"), runner.jump},
            {QStringLiteral("rotation"), runner.rotation}};
}

QString DemoAwayScript::score(double t) const {
    // QString::number ignores the locale, so 1200 reads "1200" without a group separator on every
    // machine.
    return QString::number(RunnerGame::score(t));
}

} // namespace quillmet
