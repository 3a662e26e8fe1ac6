#pragma once

#include <array>
#include <cstdint>

// How a unit is drawn on the map: the ring and its rim, and the colour of each state, shared by
// the live map and the replay's copy of it. Colours are 0x00BBGGRR.
namespace kestrovin::map {

inline constexpr int kMarkerRimRadius = 18;  // map units
inline constexpr int kMarkerRingRadius = 16; // map units
inline constexpr int kMarkerPenWidth = 3;    // pixels
inline constexpr std::uint32_t kRimColor = 0x000000;

constexpr std::uint32_t stateColorBgr(int red, int green, int blue)
{
    return static_cast<std::uint32_t>(red + 256 * green + 65536 * blue);
}

// StateColors: black for 0, the legend's colours for 1-4, white for the rest.
constexpr std::array<std::uint32_t, 24> stateColors()
{
    std::array<std::uint32_t, 24> colors{};
    for (int state = 0; state < 16; ++state)
        colors[static_cast<std::size_t>(state)] = stateColorBgr(255, 255, 255);
    colors[0] = stateColorBgr(0, 0, 0);
    colors[1] = stateColorBgr(0, 192, 39);
    colors[2] = stateColorBgr(0, 255, 127);
    colors[4] = stateColorBgr(40, 40, 255);
    colors[3] = stateColorBgr(255, 0, 0);
    return colors;
}

inline constexpr std::array<std::uint32_t, 24> kStateColors = stateColors();

constexpr std::uint32_t stateColor(int state)
{
    return state >= 0 && state < static_cast<int>(kStateColors.size())
               ? kStateColors[static_cast<std::size_t>(state)]
               : kStateColors[0];
}

} // namespace kestrovin::map
