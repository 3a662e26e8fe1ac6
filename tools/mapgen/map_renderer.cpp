/*
 * Turns the seven GeoJSON layers into the map image. MapLayers::read loads them from a folder.
 * MapRenderer::render paints back to front: sea background, land by country, lakes, rivers,
 * coastline, dashed borders, motorway casings, motorway fills and then labels. The label passes
 * share one LabelPlacer and run in order: attribution, lake names, towns. Each later pass can only
 * use space the earlier ones left free. Everything is drawn in 1x pixel units under a painter
 * scale, so geometry and label positions are the same at every scale.
 */
#include "tools/mapgen/map_renderer.h"

#include "tools/mapgen/label_placer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kestrovin::mapgen {
namespace {

// Palette: a pale, low-contrast base so that the saturated unit rings stand out.
const QColor kSea(173, 207, 232);
const QColor kShore(128, 170, 204);
const QColor kLandNetherlands(246, 243, 236);
const QColor kLandGermany(240, 238, 232);
const QColor kRiver(150, 192, 224);
const QColor kMotorwayCasing(196, 134, 60);
const QColor kMotorway(246, 196, 120);
const QColor kBorder(128, 128, 136);
const QColor kTownDot(72, 72, 72);
const QColor kText(56, 56, 56);
const QColor kWaterText(70, 115, 160);
const QColor kHalo(255, 255, 255);
const QColor kAttributionBox(255, 255, 255, 210);

// Line widths and sizes in 1x pixels.
constexpr double kShoreWidth = 0.7;
constexpr double kRiverWidth = 1.3;
constexpr double kMotorwayCasingWidth = 2.6;
constexpr double kMotorwayWidth = 1.4;
constexpr double kBorderWidth = 1.1;
constexpr double kBorderDash = 4.0; // in pen widths
constexpr double kBorderGap = 2.5;  // in pen widths
constexpr double kHaloWidth = 2.6;
constexpr double kLabelPadding = 1.0;

// Towns: which get a dot and name, and how big.
constexpr double kMinLabelledPopulation = 17000;
constexpr double kCityPopulation = 100000;
constexpr double kTownDotRadius = 1.7;
constexpr double kCityDotRadius = 2.4;
constexpr double kCityDotOutline = 1.0;
constexpr double kDotClearance = 0.5; // kept free of labels around a dot
constexpr double kLabelGap = 1.5;     // from the dot's edge to the label box
constexpr int kTownFontPixels = 9;
constexpr int kCityFontPixels = 10;

// Lakes this large get their name.
constexpr double kMinNamedLakeKm2 = 100;
constexpr int kLakeFontPixels = 10;

constexpr int kAttributionFontPixels = 9;
constexpr double kAttributionMargin = 3.0;
constexpr double kAttributionPadding = 2.5;

const QString kFontFamily = QStringLiteral("DejaVu Sans Condensed");

QFont labelFont(int pixels, bool bold, bool italic = false)
{
    QFont font(kFontFamily);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Draws `text` with its baseline starting at `origin`, inside a white halo.
void drawHaloText(QPainter &painter, QPointF origin, const QFont &font, const QString &text,
                  const QColor &color)
{
    // The text is turned into an outline and stroked with the wide white pen first, so 1.3 px,
    // half of the 2.6 width, shows around each glyph. The glyphs are then filled over it.
    QPainterPath outline;
    outline.addText(origin, font, text);
    painter.strokePath(outline,
                       QPen(kHalo, kHaloWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(origin, text);
}

// Size of a label's box, halo included, measured at 1x so placement is the same at any scale.
QSizeF labelSize(const QFontMetricsF &metrics, const QString &text)
{
    // A name 40 px wide with ascent 9 and descent 2 gets a 42 x 13 box, with one pixel of padding
    // on each side.
    return {metrics.horizontalAdvance(text) + 2 * kLabelPadding,
            metrics.ascent() + metrics.descent() + 2 * kLabelPadding};
}

QPointF baselineIn(const QRectF &box, const QFontMetricsF &metrics)
{
    // The reverse of labelSize: the baseline sits one ascent plus the padding below the box's top.
    return {box.left() + kLabelPadding, box.top() + kLabelPadding + metrics.ascent()};
}

} // namespace

std::optional<MapLayers> MapLayers::read(const QString &folder, QString *error)
{
    MapLayers layers;
    // Each name picks both the file <folder>/<name>.geojson and the member it fills. The first
    // failure returns nullopt, with error already set by readGeoJsonFile, and drops the layers
    // already read.
    const std::pair<const char *, GeoLayer *> files[] = {
        {"land", &layers.land},     {"water", &layers.water}, {"coastline", &layers.coastline},
        {"rivers", &layers.rivers}, {"roads", &layers.roads}, {"borders", &layers.borders},
        {"places", &layers.places},
    };
    for (const auto &[name, layer] : files) {
        const QString path = QStringLiteral("%1/%2.geojson").arg(folder, QLatin1String(name));
        auto read = readGeoJsonFile(path, error);
        if (!read)
            return std::nullopt;
        *layer = std::move(*read);
    }
    return layers;
}

QString MapRenderer::attribution()
{
    return QStringLiteral("\u00a9 OpenStreetMap contributors, GSHHG, Natural Earth, GeoNames");
}

QPainterPath MapRenderer::areaPath(const GeoFeature &feature) const
{
    QPainterPath path;
    // Odd-even fill leaves the inside of a hole ring unfilled, even though all rings of all
    // polygons share one path.
    path.setFillRule(Qt::OddEvenFill);
    for (const auto &ring : feature.parts) {
        QPolygonF polygon;
        polygon.reserve(ring.size());
        for (const QPointF &lonLat : ring)
            polygon.append(m_frame.toPixel(lonLat));
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    return path;
}

void MapRenderer::strokeLines(QPainter &painter, const GeoLayer &layer) const
{
    for (const GeoFeature &feature : layer.features) {
        for (const auto &line : feature.parts) {
            QPolygonF polyline;
            polyline.reserve(line.size());
            for (const QPointF &lonLat : line)
                polyline.append(m_frame.toPixel(lonLat));
            // Each part gets its own polyline, so the separate lines of a MultiLineString are
            // never joined.
            painter.drawPolyline(polyline);
        }
    }
}

QImage MapRenderer::render(int scale) const
{
    const QSize logical = MapFrame::logicalSize();
    // The image is logicalSize times scale; scale 2 doubles both sides.
    QImage image(logical * scale, QImage::Format_RGB32);
    // Whatever no land polygon covers stays the sea colour.
    image.fill(kSea);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);

    painter.setPen(Qt::NoPen);
    // Features whose country property is "DEU" get kLandGermany; every other feature, including
    // one without the property, gets kLandNetherlands.
    for (const GeoFeature &country : m_layers.land.features) {
        const bool german =
            country.properties.value(QStringLiteral("country")).toString() == QLatin1String("DEU");
        painter.setBrush(german ? kLandGermany : kLandNetherlands);
        painter.drawPath(areaPath(country));
    }
    // Lakes get the same shore line as the sea; the coastline layer has only the sea's.
    painter.setBrush(kSea);
    // Lakes are filled with the sea colour over the land and outlined with the same pen as the
    // coastline.
    painter.setPen(QPen(kShore, kShoreWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const GeoFeature &lake : m_layers.water.features)
        painter.drawPath(areaPath(lake));
    painter.setBrush(Qt::NoBrush);

    // Rivers come before the coastline, so the shore line is drawn over river mouths.
    painter.setPen(QPen(kRiver, kRiverWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    strokeLines(painter, m_layers.rivers);
    painter.setPen(QPen(kShore, kShoreWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    strokeLines(painter, m_layers.coastline);

    QPen border(kBorder, kBorderWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    // The dash lengths count in pen widths: 4 × 1.1 gives 4.4 px dashes and 2.5 × 1.1 gives 2.75
    // px gaps.
    border.setDashPattern({kBorderDash, kBorderGap});
    painter.setPen(border);
    strokeLines(painter, m_layers.borders);

    // All casings first, so that motorways meet without seams at junctions.
    painter.setPen(
        QPen(kMotorwayCasing, kMotorwayCasingWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The casing is 2.6 px and the fill above it 1.4 px, which leaves a 0.6 px edge on each side
    // of a motorway.
    strokeLines(painter, m_layers.roads);
    painter.setPen(QPen(kMotorway, kMotorwayWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    strokeLines(painter, m_layers.roads);

    // Bounds are the 1x image, matching the painter's units, so placement does not change with
    // scale.
    LabelPlacer placer(QRectF(QPointF(0, 0), QSizeF(logical)));
    // The attribution is reserved first, so no lake or town name can cover it.
    drawAttribution(painter, placer);
    drawLakeNames(painter, placer);
    drawTowns(painter, placer);
    return image;
}

void MapRenderer::drawAttribution(QPainter &painter, LabelPlacer &placer) const
{
    const QFont font = labelFont(kAttributionFontPixels, false);
    const QFontMetricsF metrics(font);
    const QString text = attribution();
    // Fixed in the top-left corner, 3 px in from each edge, and sized to its text plus 2.5 px of
    // padding.
    const QRectF box(kAttributionMargin, kAttributionMargin,
                     metrics.horizontalAdvance(text) + 2 * kAttributionPadding,
                     metrics.ascent() + metrics.descent() + 2 * kAttributionPadding);
    placer.reserve(box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAttributionBox);
    painter.drawRect(box);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(font);
    painter.setPen(kText);
    painter.drawText(QPointF(box.left() + kAttributionPadding,
                             box.top() + kAttributionPadding + metrics.ascent()),
                     text);
}

void MapRenderer::drawLakeNames(QPainter &painter, LabelPlacer &placer) const
{
    const QFont font = labelFont(kLakeFontPixels, false, true);
    const QFontMetricsF metrics(font);
    for (const GeoFeature &lake : m_layers.water.features) {
        const QString name = lake.properties.value(QStringLiteral("name")).toString();
        // Lakes with no name, or with a missing area_km2 (which reads as 0) or one below 100 km²,
        // get no label.
        if (name.isEmpty() ||
            lake.properties.value(QStringLiteral("area_km2")).toDouble() < kMinNamedLakeKm2)
            continue;
        // The label goes where it fits wholly inside the lake, nearest the lake's middle.
        const QPainterPath path = areaPath(lake);
        const QSizeF size = labelSize(metrics, name);
        const QRectF bounds = path.boundingRect();
        const QPointF middle = bounds.center();
        std::optional<QRectF> best;
        constexpr double kStep = 2.0;
        // Scans the lake's bounding rectangle in 2 px steps for the label's top-left. For a 100 x
        // 40 bounding box and a 30 x 12 label that is 36 columns by 15 rows, or 540 boxes tried. A
        // box counts only if it lies wholly in the path, holes excluded, and is free. The box
        // whose centre is nearest the middle wins, and on a tie the one found first stays.
        for (double y = bounds.top(); y + size.height() <= bounds.bottom(); y += kStep) {
            for (double x = bounds.left(); x + size.width() <= bounds.right(); x += kStep) {
                const QRectF box(QPointF(x, y), size);
                if (!path.contains(box) || !placer.isFree(box))
                    continue;
                const QPointF d = box.center() - middle;
                // When best is empty, the || below short-circuits before bestD is used.
                const QPointF bestD = best ? best->center() - middle : QPointF();
                if (!best || QPointF::dotProduct(d, d) < QPointF::dotProduct(bestD, bestD))
                    best = box;
            }
        }
        if (!best)
            continue;
        // Reserved so that town dots and names keep off the lake's name.
        placer.reserve(*best);
        painter.setFont(font);
        painter.setPen(kWaterText);
        painter.drawText(baselineIn(*best, metrics), name);
    }
}

void MapRenderer::drawTowns(QPainter &painter, LabelPlacer &placer) const
{
    const QFont townFont = labelFont(kTownFontPixels, false);
    const QFont cityFont = labelFont(kCityFontPixels, true);
    const QFontMetricsF townMetrics(townFont);
    const QFontMetricsF cityMetrics(cityFont);

    // shown means the dot is drawn; label holds the name's box once one is placed.
    struct Town
    {
        QString name;
        QPointF dot;
        bool city = false;
        bool shown = false;
        std::optional<QRectF> label;

        double radius() const { return city ? kCityDotRadius : kTownDotRadius; }
        QRectF dotBox() const
        {
            // A city dot of radius 2.4 plus 0.5 clearance gives a 5.8 px square centred on the
            // dot.
            const double half = radius() + kDotClearance;
            return {dot - QPointF(half, half), QSizeF(2 * half, 2 * half)};
        }
    };
    // The places come most populous first, and keep that order here.
    QList<Town> towns;
    for (const GeoFeature &place : m_layers.places.features) {
        const double population = place.properties.value(QStringLiteral("population")).toDouble();
        // Places below 17000, including those with no population (which reads as 0), and places
        // without a position are dropped.
        if (population < kMinLabelledPopulation || place.parts.isEmpty() ||
            place.parts.first().isEmpty())
            continue;
        towns.append({place.properties.value(QStringLiteral("name")).toString(),
                      m_frame.toPixel(place.parts.first().first()), population >= kCityPopulation,
                      false, std::nullopt});
    }

    // Every city keeps its dot, so that no other town's name may hide it.
    for (Town &town : towns) {
        // Cities reserve their dots before any name is placed, so a smaller town's name never
        // covers a city dot. A city whose dot meets an earlier reservation is not drawn at all.
        if (town.city && placer.isFree(town.dotBox())) {
            placer.reserve(town.dotBox());
            town.shown = true;
        }
    }
    for (Town &town : towns) {
        const QSizeF size = labelSize(town.city ? cityMetrics : townMetrics, town.name);
        const double gap = town.radius() + kLabelGap;
        if (town.city) {
            // A shown city keeps its dot even when findSpot finds no room for its name.
            if (town.shown)
                town.label = placer.findSpot(town.dot, size, gap);
        } else if (placer.isFree(town.dotBox())) {
            // A smaller town shows only with its name: a bare dot would just clutter the map.
            town.label = placer.findSpot(town.dot, size, gap, town.dotBox());
            town.shown = town.label.has_value();
            if (town.shown)
                placer.reserve(town.dotBox());
        }
        // The name's box is reserved after the dot, so later towns place around both.
        if (town.label)
            placer.reserve(*town.label);
    }

    // Painting waits until all placement is settled: every dot first, then every name.
    painter.setBrush(kTownDot);
    for (const Town &town : towns) {
        if (!town.shown)
            continue;
        // Cities get a thin white outline around the dot; towns have none.
        painter.setPen(town.city ? QPen(kHalo, kCityDotOutline) : QPen(Qt::NoPen));
        painter.drawEllipse(town.dot, town.radius(), town.radius());
    }
    painter.setBrush(Qt::NoBrush);
    for (const Town &town : towns) {
        if (!town.label)
            continue;
        const QFontMetricsF &metrics = town.city ? cityMetrics : townMetrics;
        drawHaloText(painter, baselineIn(*town.label, metrics), town.city ? cityFont : townFont,
                     town.name, kText);
    }
}

} // namespace kestrovin::mapgen
