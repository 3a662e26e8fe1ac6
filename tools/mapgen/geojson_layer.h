#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace kestrovin::mapgen {

// One feature of a GeoJSON layer, in WGS84 degrees (x = longitude, y = latitude).
// Areal features keep all rings of all their polygons in `parts` (holes included), so that an
// odd-even fill draws them right; line features keep one part per line; a point has one part
// with one position.
struct GeoFeature
{
    enum class Kind { Point, Line, Area };
    Kind kind = Kind::Point;
    QJsonObject properties;
    QList<QList<QPointF>> parts;
};

struct GeoLayer
{
    QList<GeoFeature> features;
};

// Reads a GeoJSON FeatureCollection. Returns nullopt and sets `error` when the text is not
// JSON, not a FeatureCollection, or holds a geometry or position that is malformed or lies
// outside the range of longitude and latitude. Features without geometry are skipped.
std::optional<GeoLayer> parseGeoJson(const QByteArray &text, QString *error);

// Reads the file at `path` with parseGeoJson; the error names the file.
std::optional<GeoLayer> readGeoJsonFile(const QString &path, QString *error);

} // namespace kestrovin::mapgen
