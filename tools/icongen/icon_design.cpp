/*
 * Builds the application icon from one list of filled and stroked paths on the kCanvasSize canvas,
 * and renders that list two ways. iconSvg turns each shape into an SVG path element, with svgPath
 * converting the path data. paintIcon draws the same shapes with QPainter into a bitmap of any
 * requested size. shapes() fixes the paint order, from the shadow at the bottom to the inner ring
 * on top. Both outputs walk the list in that order, so the vector picture and the bitmaps match.
 */
#include "tools/icongen/icon_design.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <optional>
#include <vector>

namespace kestrovin::icongen {
namespace {

// The legend's colours, as the map draws its markers.
const QColor kOffline(255, 0, 0);
const QColor kRxActive(0, 192, 39);
const QColor kRim(0, 0, 0);
const QColor kPinOutline(128, 0, 0);
const QColor kPinHead(255, 255, 255);
const QColor kShadow(0, 0, 0, 64);

// One layer of the picture. An empty fill or stroke means that part is not painted, and
// strokeWidth only matters when stroke is set.
struct Shape
{
    QPainterPath path;
    std::optional<QColor> fill;
    std::optional<QColor> stroke;
    double strokeWidth = 0;
};

QPainterPath circle(double cx, double cy, double r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// Canvas units; the pin's head is centred at (128, 100), its tip at (128, 244).
std::vector<Shape> shapes()
{
    // A flat ellipse, 80 by 18 units, centred just below the pin's tip; it comes first in the list
    // so the pin is painted over it.
    QPainterPath shadow;
    shadow.addEllipse(QPointF(128, 242), 40, 9);

    // Two quarter circles (cubic approximation) over the head and two flanks to the tip.
    constexpr double k = 84 * 0.5523;
    QPainterPath pin;
    pin.moveTo(128, 236);
    // The left flank leaves the tip at (128, 236) and ends at (44, 100), which is 84 units left of
    // the head's centre. The next two curves reach the top (128, 16) and the right side (212,
    // 100), with control points k along each tangent.
    pin.cubicTo(112, 196, 44, 160, 44, 100);
    pin.cubicTo(44, 100 - k, 128 - k, 16, 128, 16);
    pin.cubicTo(128 + k, 16, 212, 100 - k, 212, 100);
    pin.cubicTo(212, 160, 144, 196, 128, 236);
    pin.closeSubpath();

    // The marker as the map draws it: the rim first, the ring over its inner edge.
    return {
        {shadow, kShadow, std::nullopt, 0},
        {pin, kOffline, kPinOutline, 6},
        {circle(128, 100, 60), kPinHead, std::nullopt, 0},
        {circle(128, 100, 44), std::nullopt, kRim, 10},
        {circle(128, 100, 36), std::nullopt, kRxActive, 10},
    };
}

// Gives at most six significant digits with no trailing zeros, so 128 + k = 174.3932 is written
// 174.393 and a width of 6.0 is written 6.
QString number(double v)
{
    return QString::number(v, 'g', 6);
}

// Writes #rrggbb without alpha; iconSvg adds a separate fill-opacity for translucent fills.
QString svgColor(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

// A cubic is stored as one CurveToElement holding its first control point, followed by two
// CurveToDataElements. The first gets the C command and the other two only their coordinates,
// giving "C x1 y1 x2 y2 x y". Every path ends with Z, which suits the closed shapes used here.
QString svgPath(const QPainterPath &path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!d.isEmpty())
            d += QLatin1Char(' ');
        switch (e.type) {
        case QPainterPath::MoveToElement:
            d += QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::LineToElement:
            d += QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::CurveToElement:
            d += QStringLiteral("C%1 %2").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::CurveToDataElement:
            d += QStringLiteral("%1 %2").arg(number(e.x), number(e.y));
            break;
        }
    }
    return d + QStringLiteral(" Z");
}

} // namespace

QByteArray iconSvg()
{
    QString svg =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                       "viewBox=\"0 0 %1 %1\">\n")
            .arg(kCanvasSize);
    // Shapes are written in list order, so later paths cover earlier ones just as in paintIcon.
    for (const Shape &shape : shapes()) {
        QString attributes;
        if (shape.fill) {
            attributes += QStringLiteral(" fill=\"%1\"").arg(svgColor(*shape.fill));
            // Only a translucent fill gets fill-opacity: the shadow's alpha of 64 becomes 64 /
            // 255, written 0.25098.
            if (shape.fill->alpha() != 255)
                attributes +=
                    QStringLiteral(" fill-opacity=\"%1\"").arg(number(shape.fill->alphaF()));
        } else {
            attributes += QStringLiteral(" fill=\"none\"");
        }
        // The round join matches Qt::RoundJoin in paintIcon; no cap is written, since the SVG
        // default butt cap matches Qt::FlatCap.
        if (shape.stroke)
            attributes +=
                QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\" stroke-linejoin=\"round\"")
                    .arg(svgColor(*shape.stroke), number(shape.strokeWidth));
        svg += QStringLiteral("  <path d=\"%1\"%2/>\n").arg(svgPath(shape.path), attributes);
    }
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

QImage paintIcon(int size)
{
    // Drawing goes into premultiplied ARGB, and the finished picture is converted to plain ARGB32
    // on return.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Cleared first so the corners around the pin stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps canvas units to pixels: for size 48 the factor is 48 / 256 = 0.1875, so the head's
    // centre (128, 100) lands at (24, 18.75).
    painter.scale(double(size) / kCanvasSize, double(size) / kCanvasSize);
    for (const Shape &shape : shapes()) {
        painter.setBrush(shape.fill ? QBrush(*shape.fill) : QBrush(Qt::NoBrush));
        painter.setPen(shape.stroke ? QPen(*shape.stroke, shape.strokeWidth, Qt::SolidLine,
                                           Qt::FlatCap, Qt::RoundJoin)
                                    : QPen(Qt::NoPen));
        painter.drawPath(shape.path);
    }
    // Painting is ended before the image is converted.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace kestrovin::icongen
