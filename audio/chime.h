#pragma once

#include <cstdint>
#include <vector>

namespace kestrovin {

// The short sound that goes with an alert: two falling tones, a third of a second in all, at
// 8 kHz mono, faded in and out so that neither edge clicks. Qt-free.
std::vector<std::int16_t> alertChime();

} // namespace kestrovin
