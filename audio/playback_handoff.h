#pragma once

#include "base/flag.h"
#include "base/message_box.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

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
//
// A sound device that fails (none there, or its server gone) is an outage: the engine's first
// error message of it is shown and later ones are not, the audio that arrives meanwhile is
// dropped rather than piled up, and playback is tried again every kRetryInterval until one
// goes through, which ends the outage. The message shows once the playback loop has returned,
// so that a box waiting for the user holds up neither the engine nor the retries. For this the
// engine must report through engineMessages().
class PlaybackHandOff
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::int16_t kStream = 1;
    static constexpr std::chrono::milliseconds kRetryInterval{1000};

    // clearSoundIndicator removes the red cross over the sound indicator; windowHandle is
    // passed on to PlayWave; messages shows the engine's errors (none: they are dropped).
    PlaybackHandOff(std::function<void()> clearSoundIndicator, std::uintptr_t windowHandle,
                    MessageBoxService *messages = nullptr, Clock clock = {});

    void QueueAudioBuffer(WaveStream &stream, Flag PlaybackEnabled, PendingChunk &pending,
                          std::span<const std::uint8_t> buffer);
    void StartPlayBack(WaveStream &stream);
    // Plays what waits although fewer than the pre-roll's chunks came: the held-back buffer
    // goes to the engine alone, and a playback starts if none runs. For the end of a talk
    // spurt, when no more audio comes to fill the pre-roll.
    void Flush(WaveStream &stream, Flag PlaybackEnabled, PendingChunk &pending);

    // How many bytes of audio, stored or held back, must wait before a playback of stream 1
    // starts (0: at once). More let the device ride over audio that arrives late, at the cost
    // of latency.
    void setPreroll(std::size_t bytes) { m_prerollBytes = bytes; }

    // The most audio, beyond the pre-roll, that may wait for the device (0: no limit). A
    // backlog sent at once, or a server whose clock runs ahead of the sound card's, would
    // otherwise stay as delay for as long as audio keeps coming: past the limit the oldest
    // chunks are dropped, down to the pre-roll.
    void setLagLimit(std::size_t bytes) { m_lagLimitBytes = bytes; }
    // Bytes of audio dropped to keep up, over the hand-off's life.
    std::uint64_t droppedBytes() const { return m_droppedBytes; }

    // True while any StartPlayBack call is on the stack, nested ones included.
    bool isPlaying() const { return m_depth > 0; }
    // The message box to give the wave engine.
    MessageBoxService &engineMessages() { return m_engineMessages; }
    bool deviceFailing() const { return m_outage; }

private:
    class EngineMessages final : public MessageBoxService
    {
    public:
        explicit EngineMessages(PlaybackHandOff &owner) : m_owner(owner) {}
        void show(const std::string &text, const std::string &caption) override;

    private:
        PlaybackHandOff &m_owner;
    };

    void holdBack(PendingChunk &pending, std::span<const std::uint8_t> buffer);
    void showDeferredMessage();
    bool waitingToRetry() const;
    bool prerollReached(const WaveStream &stream, std::size_t heldBytes) const;
    void keepUp(WaveStream &stream, std::size_t heldBytes);
    std::chrono::steady_clock::time_point now() const;

    std::function<void()> m_clearSoundIndicator;
    std::uintptr_t m_windowHandle;
    MessageBoxService *m_messages;
    Clock m_clock;
    EngineMessages m_engineMessages{*this};
    int m_depth = 0;
    std::size_t m_prerollBytes = 0;
    std::size_t m_lagLimitBytes = 0;
    std::uint64_t m_droppedBytes = 0;
    bool m_outage = false;
    std::chrono::steady_clock::time_point m_retryAt{};
    // The outage's message, shown once no playback loop runs: a box that waits for the user
    // must not hold up the playback that is to come back by itself.
    std::optional<std::pair<std::string, std::string>> m_message;
};

} // namespace kestrovin
