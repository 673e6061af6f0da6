import QtQuick
import Quillmet.Views

// A shared spring as an animation: critically damped, of `response` seconds
// (Motion.uiResponse by default, Motion.valueResponse for values). With reduce
// motion it gives way to the short ease-in-out of Motion.reduced. With
// `followsSpeed`, it runs at Motion.speed (the island's animations).
NumberAnimation {
    property real response: Motion.uiResponse
    property bool reduced: Accessibility.reduceMotion
    property bool followsSpeed: false

    duration: {
        const base = reduced ? Motion.reducedDuration : Motion.springDuration(response);
        return followsSpeed ? Motion.scaled(base) : base;
    }
    easing: reduced ? Motion.easeInOut : Motion.springEasing
}
