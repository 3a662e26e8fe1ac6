#pragma once

#include "wave/wave_platform.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrovin {

// An output device on an ALSA PCM. A device thread hands the written buffers to ALSA in
// order and marks each one done once ALSA reports its last frame played, so that a done
// buffer may be refilled or freed at once. The owner's thread makes every other call.
class AlsaWaveOutput final : public WaveOutput
{
public:
    // Where the platform keeps the system error of its most recent call.
    using ErrorCell = std::shared_ptr<std::atomic<std::int32_t>>;

    // Opens the PCM named pcmName for the format; on failure returns a result code and
    // leaves device empty. The system error goes to lastError either way (0 on success).
    static MmResult open(const char *pcmName, const WaveFormat &format,
                         std::unique_ptr<WaveOutput> &device, const ErrorCell &lastError);

    ~AlsaWaveOutput() override;
    AlsaWaveOutput(const AlsaWaveOutput &) = delete;
    AlsaWaveOutput &operator=(const AlsaWaveOutput &) = delete;

    MmResult prepareHeader(WaveHeader &header) override;
    MmResult write(WaveHeader &header) override;
    MmResult unprepareHeader(WaveHeader &header) override;
    MmResult reset() override;
    MmResult close() override;

private:
    struct InFlight
    {
        WaveHeader *header;
        std::uint64_t endFrame; // frames written to ALSA up to and including this buffer
    };

    AlsaWaveOutput(snd_pcm_t *pcm, unsigned frameBytes, ErrorCell lastError);
    MmResult result(MmResult code, int alsaError);
    void run();
    void writeBuffer(std::unique_lock<std::mutex> &lock, WaveHeader &header);
    void markPlayed(std::unique_lock<std::mutex> &lock);
    void markAllDone(std::unique_lock<std::mutex> &lock);
    void stopThread(bool abandon);
    bool isWritten(const WaveHeader &header) const;

    snd_pcm_t *m_pcm;
    const unsigned m_frameBytes;
    ErrorCell m_lastError;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_resetDone;
    std::deque<WaveHeader *> m_queue; // written, not yet wholly handed to ALSA
    std::deque<InFlight> m_inFlight;  // handed to ALSA, not yet played
    bool m_resetRequested = false;
    bool m_stopRequested = false;
    bool m_abandon = false; // stop without playing out what is queued
    // ALSA stopped making progress; buffers were let go unplayed.
    std::atomic<bool> m_stalled{false};
    // The PCM failed for good (its sound server went away): every buffer is let go at once
    // and further writes fail, so that the owner hears of it and may open a device again.
    std::atomic<bool> m_lost{false};

    // Device thread only.
    std::uint64_t m_framesWritten = 0;
    std::uint64_t m_framesPlayed = 0;
    std::chrono::steady_clock::time_point m_lastProgress;

    std::thread m_thread;
};

} // namespace kestrovin
