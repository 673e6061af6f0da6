#pragma once

class QQmlEngine;
class QQuickWindow;

namespace quillmet {

class AccessibilitySettings;
class ThemeQml;

// The QML module "Quillmet.Views": the design components, Theme, TextRole,
// Motion, Accessibility, Glyphs, L10n, RelativeTime, AgentState, MenuBarIcon.
class ViewsModule {
public:
    ViewsModule() = delete;

    // Loads the fonts and makes the module importable by `engine`. Call before
    // loading any view. Throws Error when a font file is missing.
    static void prepare(QQmlEngine& engine);
    // What every on-screen window of the application shares: a transparent
    // surface with neither depth nor stencil buffer, drawn flat. Call before
    // it is first shown.
    static void prepare(QQuickWindow& window);

    // The engine's accessibility settings from now on (tests, snapshot mode);
    // the caller keeps them alive.
    static void setAccessibilitySettings(QQmlEngine& engine, AccessibilitySettings* settings);
    // The engine's Theme singleton (its scheme and its flat look).
    static ThemeQml* theme(QQmlEngine& engine);
};

} // namespace quillmet
