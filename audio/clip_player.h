#pragma once

#include "audio/audio_export.h"
#include "audio/audio_focus.h"
#include "audio/slice_reader.h"
#include "wave/wave_platform.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrovin {

// Plays stretches of the recording through the sound output, driven by tick() from the
// owner's timer: no call waits for the device or runs an event loop, so the window stays
// responsive. It takes the audio focus for as long as it plays, and opens its output only once
// live listening has let go of its own. Qt-free; the window's thread makes every call. The
// platform and the focus must outlive it.
class ClipPlayer
{
public:
    enum class End { Played, Stopped, Failed };
    // How a clip ended; `message` says why for Failed, for the user.
    using Finished = std::function<void(End end, const std::string &message)>;

    // Device buffers in flight, each this long: 0.4 s of audio ahead of what is heard, which
    // a tick every 20-50 ms keeps topped up.
    static constexpr int kBuffers = 4;
    static constexpr std::size_t kBufferSamples = 800; // 100 ms at 8 kHz
    // Ticks to wait for live listening's output to close before giving up.
    static constexpr int kFocusWaitTicks = 150;

    ClipPlayer(WavePlatform &platform, AudioFocus &focus);
    ~ClipPlayer();
    ClipPlayer(const ClipPlayer &) = delete;
    ClipPlayer &operator=(const ClipPlayer &) = delete;

    // Stops what plays, checks the slices and starts the new clip. False, with the reason in
    // `message`, when the slices cannot be read whole; then nothing is opened or muted.
    bool play(std::vector<audio_export::Slice> slices, Finished finished, std::string &message);
    // Stops what plays and starts a sound held in memory (8 kHz mono), such as a chime.
    void playSamples(std::vector<std::int16_t> samples, Finished finished);
    // Stops at once (what the device holds is dropped); reported as End::Stopped.
    void stop();
    // Opens the output when it may, refills the buffers the device has finished and closes
    // the output once the clip has been heard to its end.
    void tick();

    bool isPlaying() const { return m_state != State::Idle; }
    std::int64_t samplesWritten() const { return m_samplesWritten; }
    std::int64_t totalSamples() const;

private:
    enum class State { Idle, WaitingForOutput, Playing };
    class Source; // where the samples come from: recording parts, or memory
    class PartsSource;
    class MemorySource;

    void start(std::unique_ptr<Source> source, Finished finished);
    void openOutput();
    bool refill(WaveHeader &header);
    bool allDone() const;
    void finish(End end, const std::string &message);
    void releaseOutput(bool abandon);
    // `sentence` ("... cannot be opened: %1") with what the device said.
    std::string deviceError(const std::string &sentence, MmResult rc) const;

    WavePlatform &m_platform;
    AudioFocus &m_focus;
    State m_state = State::Idle;
    std::unique_ptr<Source> m_reader;
    Finished m_finished;
    std::unique_ptr<WaveOutput> m_device;
    std::array<WaveHeader, kBuffers> m_headers;
    std::array<std::vector<std::int16_t>, kBuffers> m_buffers;
    int m_waitTicks = 0;
    std::int64_t m_samplesWritten = 0;
};

} // namespace kestrovin
