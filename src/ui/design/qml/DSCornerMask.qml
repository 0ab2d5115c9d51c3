import QtQuick
import Tavrik.Design

// Paints `color` over the corners of what lies beneath, outside a rounding
// of `radius`: a picture in a rounded frame. Clipping follows rectangles
// only, so without it the picture's square corners stand out of the frame.
// Lay it over the picture, filling it, in the colour around the frame.
Canvas {
    id: mask

    property real radius: DS.radiusCard
    property color color: DS.surface
    property bool roundsBottom: true

    onColorChanged: requestPaint()
    onRadiusChanged: requestPaint()
    onRoundsBottomChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const r = Math.min(radius, width / 2, height / 2)
        if (r <= 0)
            return
        ctx.fillStyle = color
        // Each corner's piece: from the corner along one edge, the rounding's
        // arc to the other edge, and back.
        const corner = (x, y, dx, dy) => {
            ctx.beginPath()
            ctx.moveTo(x, y)
            ctx.lineTo(x + dx * r, y)
            ctx.arcTo(x, y, x, y + dy * r, r)
            ctx.closePath()
            ctx.fill()
        }
        corner(0, 0, 1, 1)
        corner(width, 0, -1, 1)
        if (roundsBottom) {
            corner(0, height, 1, -1)
            corner(width, height, -1, -1)
        }
    }
}
