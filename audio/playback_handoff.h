#pragma once

#include "base/flag.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace kestrovin {

class WaveStream;

// A decoded buffer held back until the next one arrives, so that the two go to the wave
// engine as one chunk. length counts samples: 0 when empty.
struct PendingChunk
{
    static constexpr std::size_t kCapacityBytes = 800;
    std::int32_t length = 0;
    std::array<std::uint8_t, kCapacityBytes> data{};
};

// Hands decoded audio to stream 1 of the wave engine and plays the play queue. Every call
// comes from the window's thread; StartPlayBack runs the window's events while it plays, so
// QueueAudioBuffer is entered again from inside it, and only the first entry plays.
class PlaybackHandOff
{
public:
    static constexpr std::int16_t kStream = 1;

    // clearSoundIndicator removes the red cross over the sound indicator; windowHandle is
    // passed on to PlayWave.
    PlaybackHandOff(std::function<void()> clearSoundIndicator, std::uintptr_t windowHandle);

    void QueueAudioBuffer(WaveStream &stream, Flag PlaybackEnabled, PendingChunk &pending,
                          std::span<const std::uint8_t> buffer);
    void StartPlayBack(WaveStream &stream);

    // True while a StartPlayBack loop runs; the window must not release the WaveStream then.
    bool isPlaying() const { return m_playing; }

private:
    void holdBack(PendingChunk &pending, std::span<const std::uint8_t> buffer);

    std::function<void()> m_clearSoundIndicator;
    std::uintptr_t m_windowHandle;
    bool m_playing = false;
};

} // namespace kestrovin
