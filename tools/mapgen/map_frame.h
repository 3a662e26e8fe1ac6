#pragma once

#include "display/projection.h"

#include <QPointF>
#include <QSize>

namespace kestrovin::mapgen {

// Places geographic points on the map image with the viewer's own calibration and linear
// projection, so that a town lands exactly where a unit marker at its coordinates is drawn.
// Points are in 1x image pixels (origin at the top-left corner); the renderer scales the
// painter for larger images.
class MapFrame
{
public:
    MapFrame();

    // Image pixel of a point given in decimal degrees east and north.
    QPointF toPixel(double lonDegrees, double latDegrees) const;
    QPointF toPixel(QPointF lonLat) const { return toPixel(lonLat.x(), lonLat.y()); }

    // The image size at 1x.
    static QSize logicalSize() { return {map::kImageWidth, map::kImageHeight}; }

private:
    map::Calibration m_calibration;
};

} // namespace kestrovin::mapgen
