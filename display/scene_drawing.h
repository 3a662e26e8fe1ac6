#pragma once

#include "display/map_scene.h"

namespace kestrovin {

class PictureBox;
class TrackLayer;

// Draws a map scene the way the live map draws its units: for each unit in ascending order a
// black rim and a ring in its state's colour with the map's 3-pixel pen, over the tracks. A
// highlighted unit gets a further ring outside its rim. Replaces what the box showed; only
// what changed is repainted.
void drawScene(PictureBox &box, TrackLayer &tracks, const map::MapScene &scene);

} // namespace kestrovin
