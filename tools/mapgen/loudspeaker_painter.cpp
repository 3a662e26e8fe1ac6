#include "tools/mapgen/loudspeaker_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kestrovin::mapgen {
namespace {

const QColor kOutline(64, 64, 64);
const QColor kBodyLight(196, 196, 196);
const QColor kBodyDark(128, 128, 128);
const QColor kMouth(92, 92, 92);
const QColor kBracket(100, 100, 100);
constexpr double kOutlineWidth = 1.0;

} // namespace

QImage paintLoudspeaker(int scale)
{
    QImage image(kLoudspeakerSize * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);

    // All in 1x pixels; outlines sit on half pixels so they stay sharp at 1x. The horn's axis
    // is at y = 10.5.
    QLinearGradient shade(0, 2, 0, 20);
    shade.setColorAt(0, kBodyLight);
    shade.setColorAt(1, kBodyDark);
    const QPen outline(kOutline, kOutlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);

    // Bracket: a stem from the horn's throat down to a foot plate.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBracket);
    painter.drawRect(QRectF(10, 13, 2, 9));
    painter.setPen(outline);
    painter.drawRect(QRectF(5.5, 21.5, 11, 2));

    // Driver: the rounded can at the back of the horn.
    painter.setBrush(shade);
    painter.drawRoundedRect(QRectF(2.5, 6.5, 7, 8), 1.5, 1.5);

    // Horn: a flare from the throat to the mouth.
    QPainterPath horn;
    horn.moveTo(9.5, 8.5);
    horn.cubicTo(15, 8, 20, 5, 24.5, 1.5);
    horn.lineTo(24.5, 19.5);
    horn.cubicTo(20, 16, 15, 13, 9.5, 12.5);
    horn.closeSubpath();
    painter.drawPath(horn);

    // Mouth: the open end, seen a little from the side.
    painter.setBrush(kMouth);
    painter.drawEllipse(QRectF(22.5, 1.5, 4, 18));

    // Clamp ring around the throat, where the bracket holds the horn.
    painter.setBrush(kBracket);
    painter.drawRect(QRectF(10.5, 7.5, 2, 6));
    return image;
}

} // namespace kestrovin::mapgen
