#pragma once

#include <array>
#include <cstdint>
#include <span>

// IMA ADPCM of the server's variant: the predictor ranges over 0..32767 (16384 is silence)
// and every decoded sample is the predictor less 16384. An audio frame carries two blocks of
// 250 samples at 10 kHz, which the viewer resamples to 400 samples at 8 kHz.
namespace kestrovin::adpcm {

inline constexpr std::size_t kBlockBytes = 128;
inline constexpr std::size_t kCodeBytesOffset = 3;
inline constexpr std::size_t kSamplesPerBlock = 250;
inline constexpr std::size_t kFrameBlockAOffset = 4;
inline constexpr std::size_t kFrameBlockBOffset = 132;
inline constexpr std::size_t kFrameBytes = 260;
inline constexpr std::size_t kDecodedPerFrame = 500; // at 10 kHz
inline constexpr std::size_t kOutputPerFrame = 400;  // at 8 kHz
inline constexpr std::size_t kOutputBytesPerFrame = 2 * kOutputPerFrame;
inline constexpr int kMaxStepIndex = 88;
inline constexpr int kSilence = 16384;

// The published IMA tables as the viewer keeps them: whole numbers held as doubles.
void fillTables(std::array<double, 89> &stepTable, std::array<double, 16> &indexTable);

// Decodes one 128-byte block into 250 samples (-16384..16383). Returns false, writing
// nothing, for a bad header: high predictor byte >= 128 or step index > 88.
bool decodeBlock(std::span<const std::uint8_t, kBlockBytes> block,
                 std::span<std::int32_t, kSamplesPerBlock> samples);

// 500 samples at 10 kHz to 400 at 8 kHz: each group of five gives s0, 0.75 s1 + 0.25 s2,
// 0.5 s2 + 0.5 s3 and 0.25 s3 + 0.75 s4, rounded half to even.
void resample(std::span<const std::int32_t, kDecodedPerFrame> in,
              std::span<std::int16_t, kOutputPerFrame> out);

// Both blocks of a 260-byte audio frame, decoded and resampled. Returns false, writing
// nothing, when either block is bad.
bool decodeFrame(std::span<const std::uint8_t, kFrameBytes> frame,
                 std::span<std::int16_t, kOutputPerFrame> out);

// The 400 output samples as the 800 bytes that go to the file: 16-bit two's complement,
// low byte first.
std::array<std::uint8_t, kOutputBytesPerFrame>
toLittleEndian(std::span<const std::int16_t, kOutputPerFrame> samples);

} // namespace kestrovin::adpcm
