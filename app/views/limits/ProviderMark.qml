import QtQuick
import Quillmet.Views

// A provider's letters, white and bold, on a 20 × 20 rounded square in the
// provider's colour.
Rectangle {
    id: mark

    property int provider: Limits.Claude

    implicitWidth: 20
    implicitHeight: 20
    radius: 6
    gradient: Gradient {
        GradientStop { position: 0; color: Limits.markTop(mark.provider) }
        GradientStop { position: 1; color: Limits.markBottom(mark.provider) }
    }

    FontMetrics {
        id: metrics
        font: letters.font
    }

    // Centred on the ink of the letters, not on the line box, which would set
    // capitals without descenders high.
    Text {
        id: letters
        objectName: "letters"
        readonly property rect ink: metrics.tightBoundingRect(text)
        x: (mark.width - ink.width) / 2 - ink.x
        y: mark.height / 2 - baselineOffset - ink.y - ink.height / 2
        textFormat: Text.PlainText
        color: "white"
        font: TextRole.system(Limits.markLetterSize(mark.provider), Font.Bold)
        text: Limits.markLetters(mark.provider)
    }
}
