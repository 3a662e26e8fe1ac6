/*
 * Draws a map scene. The track pieces go to the track layer, and every ring is redrawn inside one
 * PictureBox batch, so the box repaints only shapes whose place or colour differ from before.
 */
#include "display/scene_drawing.h"

#include "display/map_style.h"
#include "display/picture_box.h"
#include "display/track_layer.h"

namespace kestrovin {
namespace {

constexpr double kHighlightRadius = 23;                                    // map units
constexpr std::uint32_t kHighlightColor = map::stateColorBgr(255, 170, 0); // amber

} // namespace

void drawScene(PictureBox &box, TrackLayer &tracks, const map::MapScene &scene)
{
    tracks.setPieces(scene.tracks);
    const PictureBox::Batch batch(box);
    box.setDrawWidth(map::kMarkerPenWidth);
    // The batch took its copy of the list before this clear, so rings that come back identical
    // cost no repaint.
    box.Cls();
    for (const map::UnitMark &mark : scene.marks) {
        const QPointF at(mark.centre.x, mark.centre.y);
        if (mark.highlighted)
            box.Circle(at, kHighlightRadius, kHighlightColor);
        box.Circle(at, map::kMarkerRimRadius, map::kRimColor);
        box.Circle(at, map::kMarkerRingRadius, map::stateColor(mark.state));
    }
}

} // namespace kestrovin
