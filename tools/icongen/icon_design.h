#pragma once

#include <QByteArray>
#include <QImage>

namespace kestrovin::icongen {

// The viewer's application icon: a map pin in the legend's "Offline" red, carrying on its head
// the ring marker the map draws for a unit (a black rim around an "RX active" green ring).
// One set of shapes, on a 256 x 256 canvas, gives both the scalable picture and the bitmaps.

inline constexpr int kCanvasSize = 256;

// The icon as an SVG document (UTF-8, ends with a line feed).
QByteArray iconSvg();

// The icon as a size x size bitmap with a transparent background.
QImage paintIcon(int size);

} // namespace kestrovin::icongen
