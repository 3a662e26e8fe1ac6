/*
 * Tests the map generator. The projection is checked against the viewer's calibration and the
 * renderer against where towns fall at scales 1 and 2. The committed map and loudspeaker pictures
 * are checked for size and opacity. The GeoJSON reader, the label placer and the loudspeaker
 * painter each get their own test. Files are found under a source directory, which an environment
 * variable can override.
 */
#include "tools/mapgen/geojson_layer.h"
#include "tools/mapgen/label_placer.h"
#include "tools/mapgen/loudspeaker_painter.h"
#include "tools/mapgen/map_frame.h"
#include "tools/mapgen/map_renderer.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

using namespace kestrovin::mapgen;
namespace map = kestrovin::map;

namespace {

QString sourceDir()
{
    // KESTROVIN_SOURCE_DIR, when set, overrides the path built into the test, so the assets can be
    // read from another checkout.
    return qEnvironmentVariable("KESTROVIN_SOURCE_DIR", QStringLiteral(KESTROVIN_TEST_SOURCE_DIR));
}

// Town dots are dark grey; nothing else on the map is that dark.
bool isDark(QRgb pixel)
{
    // All three channels must be below 120, so a saturated colour with one dark channel does not
    // count.
    return qRed(pixel) < 120 && qGreen(pixel) < 120 && qBlue(pixel) < 120;
}

} // namespace

TEST(MapFrame, PlacesPointsWhereTheViewerDrawsMarkers)
{
    // Expected pixels from the calibration corners and the viewer's map-unit scale
    // (14.980002 and 14.98083 twips per unit, 15 twips per pixel).
    const map::Calibration c = map::calibrate();
    struct Case
    {
        const char *what;
        double lon, lat; // degrees
        double x, y;     // 1x image pixels
    };
    const Case cases[] = {
        {"north-west corner", c.MapWest / 100, c.MapNorth / 100, 0.0, 0.0},
        {"south-east corner", c.MapEast / 100, c.MapSouth / 100, 615 * 14.980002 / 15,
         641 * 14.98083 / 15},
        {"6 E 53 N", 6.0, 53.0, 310.72086 * 14.980002 / 15, 205.40144 * 14.98083 / 15},
    };
    const MapFrame frame;
    for (const Case &k : cases) {
        const QPointF p = frame.toPixel(k.lon, k.lat);
        // A thousandth of a pixel leaves room only for floating-point rounding, not for a
        // different projection.
        EXPECT_NEAR(p.x(), k.x, 1e-3) << k.what;
        EXPECT_NEAR(p.y(), k.y, 1e-3) << k.what;
    }
}

TEST(MapRenderer, DrawsTownsAtTheirProjectedPixelsAtEveryScale)
{
    QString error;
    auto layers = MapLayers::read(sourceDir() + QStringLiteral("/assets/mapdata"), &error);
    ASSERT_TRUE(layers) << error.toStdString();
    const MapRenderer renderer(std::move(*layers));
    const MapFrame frame;
    // Arguments are longitude first, then latitude, in degrees; the results are 1x pixels.
    const QPointF amsterdam = frame.toPixel(4.88969, 52.37403);
    const QPointF groningen = frame.toPixel(6.56667, 53.21917);

    for (int scale : {1, 2}) {
        const QImage image = renderer.render(scale);
        ASSERT_EQ(image.size(), QSize(615 * scale, 640 * scale));
        EXPECT_FALSE(image.hasAlphaChannel());
        for (QPointF town : {amsterdam, groningen}) {
            // The 1x position is scaled before rounding, so at scale 2 the dot is looked for at
            // twice the 1x pixel rather than at a doubled rounded one.
            const QPoint px = (town * scale).toPoint();
            EXPECT_TRUE(isDark(image.pixel(px)))
                << "scale " << scale << " at " << px.x() << "," << px.y();
        }
        // The attribution box sits in the top-left corner, over the sea.
        const QColor corner = image.pixelColor(QPoint(3, 3) * scale + QPoint(1, 1));
        // Lightness above 240 means nearly white, so a dark or sea-coloured pixel here means the
        // box is missing.
        EXPECT_GT(corner.lightness(), 240) << "scale " << scale;
    }
}

TEST(MapRenderer, CommittedPicturesHaveTheirSizes)
{
    const struct
    {
        const char *file;
        QSize size;
    } pictures[] = {
        {"map.png", {615, 640}},
        {"map@2x.png", {1230, 1280}},
        {"loudspeaker.png", {29, 26}},
        {"loudspeaker@2x.png", {58, 52}},
    };
    for (const auto &picture : pictures) {
        // A missing file gives a null image whose size is 0 × 0, so the size check fails for it
        // too.
        const QImage image(sourceDir() + QStringLiteral("/assets/") + QLatin1String(picture.file));
        EXPECT_EQ(image.size(), picture.size) << picture.file;
        EXPECT_FALSE(image.hasAlphaChannel()) << picture.file;
    }
}

TEST(GeoJson, ReadsGeometriesAndRejectsMalformedInput)
{
    QString error;
    // Four features: a point, one with null geometry, a polygon with a hole, and a two-part
    // multi-line string.
    const auto layer = parseGeoJson(R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{"name":"a"},"geometry":{"type":"Point","coordinates":[5,52]}},
        {"type":"Feature","properties":{},"geometry":null},
        {"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[
            [[0,0],[4,0],[4,4],[0,0]],[[1,1],[2,1],[2,2],[1,1]]]}},
        {"type":"Feature","properties":{},"geometry":{"type":"MultiLineString","coordinates":[
            [[0,0],[1,1]],[[2,2],[3,3],[4,4]]]}}]})",
                                    &error);
    ASSERT_TRUE(layer) << error.toStdString();
    ASSERT_EQ(layer->features.size(), 3); // the feature without geometry is skipped
    EXPECT_EQ(layer->features[0].kind, GeoFeature::Kind::Point);
    EXPECT_EQ(layer->features[0].parts[0][0], QPointF(5, 52));
    EXPECT_EQ(layer->features[1].kind, GeoFeature::Kind::Area);
    EXPECT_EQ(layer->features[1].parts.size(), 2); // outer ring and hole
    EXPECT_EQ(layer->features[2].kind, GeoFeature::Kind::Line);
    EXPECT_EQ(layer->features[2].parts[1].size(), 3);

    // Each entry must be refused. In order: not JSON; a bare Feature; a one-number position; a
    // non-number coordinate; longitude 181; latitude 1e300; a one-point line; a three-position
    // ring; an unknown geometry type.
    const char *bad[] = {
        "not json",
        R"({"type":"Feature"})",
        R"({"type":"FeatureCollection","features":[{"geometry":{"type":"Point","coordinates":[5]}}]})",
        R"({"type":"FeatureCollection","features":[{"geometry":{"type":"Point","coordinates":[5,"x"]}}]})",
        R"({"type":"FeatureCollection","features":[{"geometry":{"type":"Point","coordinates":[181,0]}}]})",
        R"({"type":"FeatureCollection","features":[{"geometry":{"type":"Point","coordinates":[0,1e300]}}]})",
        R"({"type":"FeatureCollection","features":[{"geometry":{"type":"LineString","coordinates":[[0,0]]}}]})",
        R"({"type":"FeatureCollection","features":[{"geometry":{"type":"Polygon","coordinates":[[[0,0],[1,1],[0,0]]]}}]})",
        R"({"type":"FeatureCollection","features":[{"geometry":{"type":"Circle","coordinates":[0,0]}}]})",
    };
    for (const char *text : bad) {
        // Cleared first so that each case must write its own message.
        error.clear();
        EXPECT_FALSE(parseGeoJson(text, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(LabelPlacer, KeepsLabelsApartAndInsideTheMap)
{
    LabelPlacer placer(QRectF(0, 0, 100, 100));
    const QSizeF size(30, 10);
    const double gap = 3;

    // The first label goes right of its anchor; a second one at the same anchor moves away.
    const auto first = placer.findSpot({50, 50}, size, gap);
    ASSERT_TRUE(first);
    // Right of the anchor by the gap, 50 + 3 = 53, and centred vertically, 50 − 10 / 2 = 45.
    EXPECT_EQ(first->topLeft(), QPointF(53, 45));
    placer.reserve(*first);
    const auto second = placer.findSpot({50, 50}, size, gap);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->intersects(*first));
    // On the left, the label ends at the gap: 50 − 3 − 30 = 17.
    EXPECT_EQ(second->topLeft(), QPointF(17, 45));

    // Near the right edge the label flips to the left, and a box to keep clear is avoided.
    const auto edge = placer.findSpot({90, 10}, size, gap, QRectF(50, 0, 10, 10));
    ASSERT_TRUE(edge);
    // Only containment and freedom from the keep-clear box are checked, not which side was chosen.
    EXPECT_TRUE(QRectF(0, 0, 100, 100).contains(*edge));
    EXPECT_FALSE(edge->intersects(QRectF(50, 0, 10, 10)));

    // With everything taken there is no spot.
    placer.reserve(QRectF(0, 0, 100, 100));
    EXPECT_FALSE(placer.findSpot({20, 80}, size, gap));
}

TEST(Loudspeaker, IsAGreyPictureOnWhite)
{
    for (int scale : {1, 2}) {
        const QImage image = paintLoudspeaker(scale);
        // Each scale multiplies the 29 × 26 base size, matching the committed loudspeaker
        // pictures.
        ASSERT_EQ(image.size(), QSize(29, 26) * scale);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(Qt::white));
        // The horn's middle is grey, not white and not coloured.
        const QColor middle = image.pixelColor(QPoint(18, 10) * scale);
        EXPECT_LT(middle.lightness(), 230);
        // Equal red, green and blue mean a neutral grey with no tint.
        EXPECT_EQ(middle.red(), middle.green());
        EXPECT_EQ(middle.green(), middle.blue());
    }
}
