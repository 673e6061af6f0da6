import QtQuick
import Quillmet.Views

// How the panel's pending cards and decision toast appear. Without glass effects
// the view is left unchanged: an empty transition.
Transition {
}
