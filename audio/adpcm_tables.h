#pragma once

#include <array>
#include <cstdint>

// The published IMA ADPCM tables and the one-code step that the decoder and the encoder
// share, so an encoder that tracks its own output stays bit-exact with the decoder.
namespace kestrovin::adpcm {

inline constexpr std::array<std::int32_t, 89> kStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr std::array<std::int32_t, 16> kIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                             -1, -1, -1, -1, 2, 4, 6, 8};

inline constexpr std::int32_t kMaxPredictor = 32767;

// Shift-and-add difference of one code's magnitude bits (0..7) at the given step.
constexpr std::int32_t codeDiff(std::int32_t step, unsigned code)
{
    std::int32_t diff = step >> 3;
    if (code & 4u) {
        diff += step;
    }
    if (code & 2u) {
        diff += step >> 1;
    }
    if (code & 1u) {
        diff += step >> 2;
    }
    return diff;
}

// Predictor (0..32767) and step index (0..88) between two codes.
struct CoderState
{
    std::int32_t predictor = 0;
    std::int32_t stepIndex = 0;
};

// Applies one 4-bit code exactly as the decoder does.
constexpr CoderState applyCode(CoderState s, unsigned code)
{
    const std::int32_t diff =
        codeDiff(kStepTable[static_cast<std::size_t>(s.stepIndex)], code & 7u);
    std::int32_t p = (code & 8u) ? s.predictor - diff : s.predictor + diff;
    p = p < 0 ? 0 : (p > kMaxPredictor ? kMaxPredictor : p);
    std::int32_t idx = s.stepIndex + kIndexTable[code & 15u];
    idx = idx < 0 ? 0 : (idx > 88 ? 88 : idx);
    return {p, idx};
}

} // namespace kestrovin::adpcm
