#pragma once

#include "audio/adpcm.h"

#include <array>
#include <cstdint>
#include <span>

namespace kestrovin::adpcm {

// Encodes 10 kHz audio into blocks of the server's ADPCM variant. The encoder runs the
// decoder's own arithmetic on every code it picks, so it always knows the predictor and step
// index a decoder will have, and each block's header carries that state exactly.
// State carries over from block to block, as a continuous stream would.
class AdpcmEncoder
{
public:
    // predictor 0..32767 (16384 is silence), stepIndex 0..88; out-of-range values are clamped.
    explicit AdpcmEncoder(std::int32_t predictor = kSilence, std::int32_t stepIndex = 0);

    // Encodes 250 samples (-16384..16383; others are clamped) into one 128-byte block whose
    // header holds the state before the first sample.
    void encodeBlock(std::span<const std::int16_t, kSamplesPerBlock> samples,
                     std::span<std::uint8_t, kBlockBytes> block);

    std::int32_t predictor() const { return m_predictor; }
    std::int32_t stepIndex() const { return m_stepIndex; }

private:
    std::int32_t m_predictor;
    std::int32_t m_stepIndex;
};

// A whole 260-byte audio frame: the status byte, the 24-bit state word (big-endian) and
// the 500 samples as two blocks.
std::array<std::uint8_t, kFrameBytes>
buildAudioFrame(std::uint8_t status, std::uint32_t stateWord,
                std::span<const std::int16_t, kDecodedPerFrame> samples, AdpcmEncoder &encoder);

} // namespace kestrovin::adpcm
