/*
 * Parses GeoJSON FeatureCollections into GeoLayer values of points, lines and areas in degrees.
 * parseGeoJson checks the JSON and the top-level type, then hands each feature to readFeature.
 * readFeature dispatches on the geometry type to readPosition, readPositions and appendPolygon.
 * Any of these throws MalformedGeoJson at the first bad value, and parseGeoJson catches it, so a
 * layer is rejected whole rather than partly read. readGeoJsonFile adds the file reading and puts
 * the path in front of every error.
 */
#include "tools/mapgen/geojson_layer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace kestrovin::mapgen {
namespace {

constexpr double kMaxLongitude = 180.0;
constexpr double kMaxLatitude = 90.0;

// Thrown inside the parser only; parseGeoJson turns it into an error text.
struct MalformedGeoJson
{
    QString message;
};

// Takes the first two numbers as longitude and latitude and ignores any further members. A value
// that is not an array reads as an empty array and fails the size check.
QPointF readPosition(const QJsonValue &value)
{
    const QJsonArray position = value.toArray();
    if (position.size() < 2 || !position[0].isDouble() || !position[1].isDouble())
        throw MalformedGeoJson{QStringLiteral("a position is not a pair of numbers")};
    const double lon = position[0].toDouble();
    const double lat = position[1].toDouble();
    // The negated form also rejects NaN, whose comparisons are all false; (190, 50) fails, while
    // (-180, 90) passes.
    if (!(std::fabs(lon) <= kMaxLongitude && std::fabs(lat) <= kMaxLatitude))
        throw MalformedGeoJson{QStringLiteral("a position lies outside longitude/latitude range")};
    return {lon, lat};
}

// The count is checked before any position is read, so a three-position ring fails with the count
// message even if its positions are valid.
QList<QPointF> readPositions(const QJsonValue &value, qsizetype minimum)
{
    if (!value.isArray())
        throw MalformedGeoJson{QStringLiteral("a coordinate list is not an array")};
    const QJsonArray array = value.toArray();
    if (array.size() < minimum)
        throw MalformedGeoJson{QStringLiteral("a line or ring has too few positions")};
    QList<QPointF> points;
    points.reserve(array.size());
    for (const QJsonValue &position : array)
        points.append(readPosition(position));
    return points;
}

constexpr qsizetype kMinLinePositions = 2;
constexpr qsizetype kMinRingPositions = 4; // a closed ring repeats its first position

// Appends every ring of one polygon, outer rings and holes alike, to the same parts list, so a
// MultiPolygon flattens into one list of rings.
void appendPolygon(const QJsonValue &rings, QList<QList<QPointF>> &parts)
{
    if (!rings.isArray())
        throw MalformedGeoJson{QStringLiteral("a polygon is not an array of rings")};
    for (const QJsonValue &ring : rings.toArray())
        parts.append(readPositions(ring, kMinRingPositions));
}

// Returns nullopt only when the geometry is missing, null or an empty object; an unknown type
// throws instead.
std::optional<GeoFeature> readFeature(const QJsonObject &feature)
{
    const QJsonObject geometry = feature.value(QStringLiteral("geometry")).toObject();
    if (geometry.isEmpty())
        return std::nullopt;
    const QString type = geometry.value(QStringLiteral("type")).toString();
    const QJsonValue coordinates = geometry.value(QStringLiteral("coordinates"));

    GeoFeature out;
    // Missing or null properties become an empty object.
    out.properties = feature.value(QStringLiteral("properties")).toObject();
    if (type == QLatin1String("Point")) {
        out.kind = GeoFeature::Kind::Point;
        out.parts.append({readPosition(coordinates)});
    } else if (type == QLatin1String("LineString")) {
        out.kind = GeoFeature::Kind::Line;
        out.parts.append(readPositions(coordinates, kMinLinePositions));
    } else if (type == QLatin1String("MultiLineString")) {
        out.kind = GeoFeature::Kind::Line;
        // Coordinates that are not an array iterate as empty, so the feature is kept with no
        // parts; the same holds for MultiPolygon below.
        for (const QJsonValue &line : coordinates.toArray())
            out.parts.append(readPositions(line, kMinLinePositions));
    } else if (type == QLatin1String("Polygon")) {
        out.kind = GeoFeature::Kind::Area;
        appendPolygon(coordinates, out.parts);
    } else if (type == QLatin1String("MultiPolygon")) {
        out.kind = GeoFeature::Kind::Area;
        for (const QJsonValue &polygon : coordinates.toArray())
            appendPolygon(polygon, out.parts);
    } else {
        throw MalformedGeoJson{QStringLiteral("unsupported geometry type \"%1\"").arg(type)};
    }
    return out;
}

} // namespace

std::optional<GeoLayer> parseGeoJson(const QByteArray &text, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    // A top-level array gives an empty object here, which then fails the type check.
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("type")).toString() != QLatin1String("FeatureCollection")) {
        if (error)
            *error = QStringLiteral("not a GeoJSON FeatureCollection");
        return std::nullopt;
    }
    GeoLayer layer;
    try {
        // A missing or non-array "features" member yields an empty layer with no error.
        for (const QJsonValue &feature : root.value(QStringLiteral("features")).toArray()) {
            // A feature that is not an object reads as empty, has no geometry and is skipped.
            if (auto parsed = readFeature(feature.toObject()))
                layer.features.append(std::move(*parsed));
        }
    } catch (const MalformedGeoJson &malformed) {
        if (error)
            *error = malformed.message;
        return std::nullopt;
    }
    return layer;
}

std::optional<GeoLayer> readGeoJsonFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString parseError;
    auto layer = parseGeoJson(file.readAll(), &parseError);
    // error is touched only on failure, and then reads "<path>: <parser message>".
    if (!layer && error)
        *error = QStringLiteral("%1: %2").arg(path, parseError);
    return layer;
}

} // namespace kestrovin::mapgen
