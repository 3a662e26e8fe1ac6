#pragma once

#include "tools/mapgen/geojson_layer.h"
#include "tools/mapgen/map_frame.h"

#include <QImage>
#include <QString>

#include <optional>

class QPainter;
class QPainterPath;

namespace kestrovin::mapgen {

class LabelPlacer;

// The geodata of the map, one GeoJSON layer per file of the map data folder.
struct MapLayers
{
    GeoLayer land;      // one area per country, `country` = NLD or DEU
    GeoLayer water;     // inland lakes
    GeoLayer coastline; // the sea shore as lines
    GeoLayer rivers;
    GeoLayer roads;   // motorways
    GeoLayer borders; // the NL-DE land border
    GeoLayer places;  // towns, most populous first, with `name` and `population`

    // Reads all layers from `folder`; nullopt with `error` set when a file is missing or bad.
    static std::optional<MapLayers> read(const QString &folder, QString *error);
};

// Paints the calm road map that the unit rings are drawn on: pale land, soft blue water,
// amber motorways, a dashed border, and town names placed so that none overlap. The map is
// drawn as vectors at the requested scale, and the choice of labels does not depend on the
// scale, so the 1x and 2x images show the same map.
class MapRenderer
{
public:
    explicit MapRenderer(MapLayers layers) : m_layers(std::move(layers)) {}

    // An opaque image of the map at `scale` x its 615 x 640 pixel size.
    QImage render(int scale) const;

    // The attribution shown in the top-left corner of the map.
    static QString attribution();

private:
    QPainterPath areaPath(const GeoFeature &feature) const;
    void strokeLines(QPainter &painter, const GeoLayer &layer) const;
    void drawAttribution(QPainter &painter, LabelPlacer &placer) const;
    void drawLakeNames(QPainter &painter, LabelPlacer &placer) const;
    void drawTowns(QPainter &painter, LabelPlacer &placer) const;

    MapLayers m_layers;
    MapFrame m_frame;
};

} // namespace kestrovin::mapgen
