/*
 * Encodes 10 kHz samples into blocks and frames of the server's ADPCM variant. For each sample it
 * tries all sixteen codes through the shared applyCode step and keeps the code whose predictor
 * lands nearest the target. encodeBlock first writes the state it starts from into the block
 * header, then packs one code nibble per sample. buildAudioFrame calls it twice on one encoder, so
 * the second block's header holds the state that the first block ended in.
 */
#include "audio/adpcm_encoder.h"

#include "audio/adpcm_tables.h"

#include <algorithm>
#include <cstdlib>

namespace kestrovin::adpcm {

namespace {

constexpr unsigned kCodes = 16;
constexpr std::size_t kStateWordOffset = 1;

} // namespace

AdpcmEncoder::AdpcmEncoder(std::int32_t predictor, std::int32_t stepIndex)
    : m_predictor(std::clamp(predictor, 0, kMaxPredictor)),
      m_stepIndex(std::clamp(stepIndex, 0, kMaxStepIndex))
{
}

void AdpcmEncoder::encodeBlock(std::span<const std::int16_t, kSamplesPerBlock> samples,
                               std::span<std::uint8_t, kBlockBytes> block)
{
    // Header layout: predictor low byte, then high byte (at most 127, since the predictor is at
    // most 32767), then the step index.
    block[0] = static_cast<std::uint8_t>(m_predictor & 0xFF);
    block[1] = static_cast<std::uint8_t>(m_predictor >> 8);
    block[2] = static_cast<std::uint8_t>(m_stepIndex);
    // Codes are ORed in below, so the 125 code bytes after the 3-byte header must start at zero;
    // they hold exactly 250 nibbles.
    std::fill(block.begin() + kCodeBytesOffset, block.end(), std::uint8_t{0});

    CoderState state{m_predictor, m_stepIndex};
    for (std::size_t n = 0; n < kSamplesPerBlock; ++n) {
        // Samples are signed around silence: -16384 becomes predictor 0 and 16383 becomes 32767,
        // and anything beyond is clamped.
        const std::int32_t target = std::clamp(samples[n] + kSilence, 0, kMaxPredictor);
        // Try every code and keep the closest result; on a tie the smaller next step wins,
        // which keeps the step from running away on quiet passages.
        unsigned bestCode = 0;
        CoderState best = applyCode(state, 0);
        for (unsigned code = 1; code < kCodes; ++code) {
            const CoderState next = applyCode(state, code);
            const std::int32_t err = std::abs(next.predictor - target);
            const std::int32_t bestErr = std::abs(best.predictor - target);
            if (err < bestErr || (err == bestErr && next.stepIndex < best.stepIndex)) {
                best = next;
                bestCode = code;
            }
        }
        state = best;
        // Even samples go in the low nibble and odd samples in the high nibble, so samples 0 and 1
        // share block[3].
        const std::uint8_t nibble =
            static_cast<std::uint8_t>(n % 2 == 0 ? bestCode : bestCode << 4);
        block[kCodeBytesOffset + n / 2] |= nibble;
    }
    // The end state becomes the next block's header, which keeps the stream continuous.
    m_predictor = state.predictor;
    m_stepIndex = state.stepIndex;
}

std::array<std::uint8_t, kFrameBytes>
buildAudioFrame(std::uint8_t status, std::uint32_t stateWord,
                std::span<const std::int16_t, kDecodedPerFrame> samples, AdpcmEncoder &encoder)
{
    std::array<std::uint8_t, kFrameBytes> frame{};
    frame[0] = status;
    // Only the word's three low bytes are stored, highest first; its top byte is dropped.
    frame[kStateWordOffset] = static_cast<std::uint8_t>(stateWord >> 16);
    frame[kStateWordOffset + 1] = static_cast<std::uint8_t>(stateWord >> 8);
    frame[kStateWordOffset + 2] = static_cast<std::uint8_t>(stateWord);
    encoder.encodeBlock(
        samples.first<kSamplesPerBlock>(),
        std::span<std::uint8_t, kBlockBytes>(frame.data() + kFrameBlockAOffset, kBlockBytes));
    encoder.encodeBlock(
        samples.last<kSamplesPerBlock>(),
        std::span<std::uint8_t, kBlockBytes>(frame.data() + kFrameBlockBOffset, kBlockBytes));
    return frame;
}

} // namespace kestrovin::adpcm
