#include "audio/chime.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace kestrovin {
namespace {

constexpr double kSampleRate = 8000.0;
constexpr int kToneSamples = 1200;           // 150 ms
constexpr int kFadeSamples = 160;            // 20 ms at each edge of a tone
constexpr double kAmplitude = 9000;          // well below full scale: a chime, not an alarm
constexpr double kTones[] = {1318.5, 987.8}; // E6, then B5

} // namespace

std::vector<std::int16_t> alertChime()
{
    std::vector<std::int16_t> samples;
    samples.reserve(std::size(kTones) * kToneSamples);
    for (const double hz : kTones) {
        for (int i = 0; i < kToneSamples; ++i) {
            const int edge = std::min(i, kToneSamples - 1 - i);
            const double gain = edge < kFadeSamples ? double(edge) / kFadeSamples : 1.0;
            const double phase = 2 * std::numbers::pi * hz * i / kSampleRate;
            samples.push_back(
                static_cast<std::int16_t>(std::lround(kAmplitude * gain * std::sin(phase))));
        }
    }
    return samples;
}

} // namespace kestrovin
