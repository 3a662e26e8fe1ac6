#pragma once

#include "display/map_scene.h"
#include "display/projection.h"
#include "replay/fleet_history.h"

#include <cstdint>
#include <vector>

namespace kestrovin::replay {

// The map at a moment of the log: the rings where the live map had them, in the states they
// had (none while the live map was cleared), and each unit's track over the window before.
// `highlighted` units (indices) are picked out. Qt-free.
map::MapScene sceneAt(const FleetHistory &history, const map::Calibration &calibration,
                      std::int64_t utcMs, std::int64_t trackWindowMs,
                      const std::vector<int> &highlighted = {});

} // namespace kestrovin::replay
