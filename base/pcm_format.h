#pragma once

#include <cstdint>

// The one audio format the viewer records and plays: 16-bit signed mono PCM at 8000 samples
// per second, little-endian.
namespace kestrovin::pcm {

inline constexpr std::uint16_t kChannels = 1;
inline constexpr std::uint32_t kSampleRate = 8000;
inline constexpr std::uint16_t kBitsPerSample = 16;
inline constexpr std::uint16_t kBytesPerSample = kBitsPerSample / 8;
inline constexpr std::uint16_t kBlockAlign = kChannels * kBytesPerSample;
inline constexpr std::uint32_t kByteRate = kSampleRate * kBlockAlign; // 16000

} // namespace kestrovin::pcm
