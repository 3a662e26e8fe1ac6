/*
 * Plays PCM buffers through an ALSA PCM opened non-blocking. open checks the format, opens and
 * configures the PCM, then builds the object, whose constructor starts the device thread in run().
 * The owner's calls (write, reset, close) change only the shared queues and flags under m_mutex
 * and wake that thread. run() feeds each buffer of m_queue to ALSA through writeBuffer, then moves
 * it to m_inFlight with its end frame. markPlayed marks buffers done once ALSA's delay shows their
 * frames played. A reset, an abandon, a stall or a lost PCM each lead to buffers being marked done
 * instead of left waiting.
 */
#include "wave/alsa_wave_output.h"

#include <algorithm>
#include <cerrno>

namespace kestrovin {

namespace {

// ALSA's own buffer: enough to ride over the owner refilling a device buffer late.
constexpr unsigned kBufferTimeUs = 200000;
// Buffers go to ALSA in pieces of about this length, so that a reset or a stop is seen soon.
constexpr unsigned kPeriodTimeUs = 20000;
// One wait on a full PCM lasts up to this long; the idle loop in run() polls for played frames at
// half of it.
constexpr int kWaitMs = 10;
// Without any frame played for this long the device counts as stalled: what it holds is let
// go, so that nobody waits for it for ever.
constexpr std::chrono::seconds kStallTimeout{5};

// Maps a negative snd_pcm_open error to a result code. For example, -EBUSY gives kAllocated, and
// an unlisted error gives kError.
MmResult openFailure(int alsaError)
{
    switch (-alsaError) {
    case EBUSY:
    case EAGAIN:
        return mm::kAllocated;
    case ENOMEM:
        return mm::kNoMemory;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ECONNREFUSED:
        return mm::kNoDriver;
    default:
        return mm::kError;
    }
}

// Only 8-bit and 16-bit PCM have an ALSA format here: 8-bit is unsigned and 16-bit is signed
// little-endian. Anything else is UNKNOWN, which open turns into kBadFormat.
snd_pcm_format_t alsaFormat(const WaveFormat &format)
{
    if (format.wFormatTag != kFormatPcm)
        return SND_PCM_FORMAT_UNKNOWN;
    switch (format.wBitsPerSample) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

// Sets up the PCM for the format. Returns 0 or a negative ALSA error.
int configure(snd_pcm_t *pcm, const WaveFormat &format, snd_pcm_format_t sampleFormat)
{
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    // Each step below runs only if every step before it succeeded, so rc ends as the first error.
    int rc = snd_pcm_hw_params_any(pcm, hw);
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_format(pcm, hw, sampleFormat);
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_channels(pcm, hw, format.nChannels);
    unsigned rate = format.nSamplesPerSec;
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0);
    unsigned bufferTime = kBufferTimeUs;
    unsigned periodTime = kPeriodTimeUs;
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
    if (rc >= 0)
        rc = snd_pcm_hw_params(pcm, hw);
    if (rc < 0)
        return rc;

    snd_pcm_uframes_t period = 0;
    // The period as finally chosen, in frames, bounds the start threshold below.
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    rc = snd_pcm_sw_params_current(pcm, sw);
    // Start as soon as one period is in: a lone short buffer must play, not wait for a full
    // ALSA buffer.
    if (rc >= 0)
        rc = snd_pcm_sw_params_set_start_threshold(pcm, sw, std::max<snd_pcm_uframes_t>(1, period));
    if (rc >= 0)
        rc = snd_pcm_sw_params(pcm, sw);
    return rc;
}

} // namespace

MmResult AlsaWaveOutput::open(const char *pcmName, const WaveFormat &format,
                              std::unique_ptr<WaveOutput> &device, const ErrorCell &lastError)
{
    // device and the error cell are cleared first, so every early return leaves them as the header
    // promises.
    device.reset();
    lastError->store(0);
    const snd_pcm_format_t sampleFormat = alsaFormat(format);
    if (sampleFormat == SND_PCM_FORMAT_UNKNOWN || format.nChannels == 0 ||
        format.nSamplesPerSec == 0)
        return mm::kBadFormat;

    snd_pcm_t *pcm = nullptr;
    // Non-blocking, so snd_pcm_writei returns -EAGAIN rather than waiting; the thread can then
    // check the reset and stop flags between writes.
    int rc = snd_pcm_open(&pcm, pcmName, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        lastError->store(-rc);
        return openFailure(rc);
    }
    rc = configure(pcm, format, sampleFormat);
    if (rc < 0) {
        lastError->store(-rc);
        snd_pcm_close(pcm);
        // Any configure error is reported as kBadFormat; the ALSA error itself goes to lastError,
        // and the PCM is closed first.
        return mm::kBadFormat;
    }
    // Bytes per interleaved frame: 2 channels of 16 bits give 2 * 2 = 4, and mono 8-bit gives 1.
    const unsigned frameBytes = format.nChannels * ((format.wBitsPerSample + 7U) / 8U);
    device.reset(new AlsaWaveOutput(pcm, frameBytes, lastError));
    return mm::kNoError;
}

// m_thread is the last member declared, so the thread starts only after the mutex, queues and
// flags it uses are built.
AlsaWaveOutput::AlsaWaveOutput(snd_pcm_t *pcm, unsigned frameBytes, ErrorCell lastError)
    : m_pcm(pcm), m_frameBytes(frameBytes), m_lastError(std::move(lastError)),
      m_thread([this] { run(); })
{
}

AlsaWaveOutput::~AlsaWaveOutput()
{
    // Abandons whatever is still queued rather than playing it out. After a successful close the
    // thread is already joined and m_pcm is null.
    stopThread(true);
    if (m_pcm != nullptr)
        snd_pcm_close(m_pcm);
}

MmResult AlsaWaveOutput::result(MmResult code, int alsaError)
{
    // Stores the error as a positive errno, whether it comes as a negative ALSA code or a positive
    // errno, and passes code through unchanged.
    m_lastError->store(alsaError < 0 ? -alsaError : alsaError);
    return code;
}

bool AlsaWaveOutput::isWritten(const WaveHeader &header) const
{
    return (header.dwFlags.load() & kHeaderInQueue) != 0;
}

MmResult AlsaWaveOutput::prepareHeader(WaveHeader &header)
{
    // A null buffer is accepted only with zero length.
    if (header.lpData == nullptr && header.dwBufferLength > 0)
        return result(mm::kInvalidParameter, EINVAL);
    header.dwFlags.fetch_or(kHeaderPrepared);
    return result(mm::kNoError, 0);
}

MmResult AlsaWaveOutput::unprepareHeader(WaveHeader &header)
{
    std::lock_guard lock(m_mutex);
    // A header the device still holds cannot be unprepared.
    if (isWritten(header))
        return result(mm::kStillPlaying, 0);
    header.dwFlags.fetch_and(~kHeaderPrepared);
    return result(mm::kNoError, 0);
}

MmResult AlsaWaveOutput::write(WaveHeader &header)
{
    std::lock_guard lock(m_mutex);
    // Once the PCM is lost, every write fails with kNoDriver, so the owner learns to open a device
    // again.
    if (m_lost)
        return result(mm::kNoDriver, EIO);
    const std::uint32_t flags = header.dwFlags.load();
    if (!(flags & kHeaderPrepared))
        return result(mm::kUnprepared, 0);
    if (flags & kHeaderInQueue)
        return result(mm::kStillPlaying, 0);
    // Clears a done bit from an earlier round and sets in-queue in one store, before the header
    // becomes visible to the thread.
    header.dwFlags.store((flags & ~kHeaderDone) | kHeaderInQueue);
    m_queue.push_back(&header);
    m_wake.notify_all();
    return result(mm::kNoError, 0);
}

MmResult AlsaWaveOutput::reset()
{
    std::unique_lock lock(m_mutex);
    m_resetRequested = true;
    m_wake.notify_all();
    // Blocks until the device thread has dropped the PCM and marked every header done, so on
    // return the owner may refill or free them.
    m_resetDone.wait(lock, [this] { return !m_resetRequested; });
    return result(mm::kNoError, 0);
}

MmResult AlsaWaveOutput::close()
{
    {
        std::lock_guard lock(m_mutex);
        // Refuses while any written buffer is not yet done.
        if (!m_queue.empty() || !m_inFlight.empty())
            return result(mm::kStillPlaying, 0);
    }
    // Both queues are empty, so stopping without abandon loses nothing.
    stopThread(false);
    int rc = 0;
    if (!m_stalled && !m_lost) {
        // Everything handed over has been played; draining only settles the stream.
        snd_pcm_nonblock(m_pcm, 0);
        rc = snd_pcm_drain(m_pcm);
    } else {
        // A stalled or lost PCM would not drain, so what it holds is discarded.
        rc = snd_pcm_drop(m_pcm);
    }
    const int closeRc = snd_pcm_close(m_pcm);
    m_pcm = nullptr;
    if (closeRc < 0)
        return result(mm::kError, closeRc);
    (void)rc; // a drain cut short loses nothing: every buffer was already played
    return result(mm::kNoError, 0);
}

void AlsaWaveOutput::stopThread(bool abandon)
{
    // A second call, such as from the destructor after close, does nothing.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        // OR-ed, so a later non-abandoning call cannot undo an earlier abandon.
        m_abandon = m_abandon || abandon;
        m_wake.notify_all();
    }
    m_thread.join();
}

void AlsaWaveOutput::markAllDone(std::unique_lock<std::mutex> &lock)
{
    (void)lock;
    // The lock parameter shows the caller holds m_mutex. In-flight buffers go first, then the
    // queue, each losing in-queue and gaining done with a release store.
    for (const InFlight &f : m_inFlight)
        f.header->dwFlags.store((f.header->dwFlags.load() & ~kHeaderInQueue) | kHeaderDone,
                                std::memory_order_release);
    m_inFlight.clear();
    for (WaveHeader *h : m_queue)
        h->dwFlags.store((h->dwFlags.load() & ~kHeaderInQueue) | kHeaderDone,
                         std::memory_order_release);
    m_queue.clear();
}

void AlsaWaveOutput::markPlayed(std::unique_lock<std::mutex> &lock)
{
    if (m_inFlight.empty())
        return;
    if (m_lost) {
        // Nothing more will play: let go of what ALSA had (the queue goes in run()).
        for (const InFlight &f : m_inFlight)
            f.header->dwFlags.store((f.header->dwFlags.load() & ~kHeaderInQueue) | kHeaderDone,
                                    std::memory_order_release);
        m_inFlight.clear();
        return;
    }
    // The mutex is released around the ALSA calls, so owner calls are not held up by them.
    lock.unlock();
    snd_pcm_state_t state = snd_pcm_state(m_pcm);
    if (state == SND_PCM_STATE_PREPARED) {
        // Less than the start threshold is in: start it, or a short tail would never play.
        snd_pcm_start(m_pcm);
        state = snd_pcm_state(m_pcm);
    }
    snd_pcm_sframes_t delay = 0;
    // Played frames are written frames minus ALSA's delay. For example, 48000 written with a delay
    // of 9600 gives 38400, so in-flight buffers ending at or before frame 38400 are done. When the
    // PCM is not running or reports no delay, all written frames count as played.
    std::uint64_t played = m_framesWritten;
    if (state == SND_PCM_STATE_RUNNING && snd_pcm_delay(m_pcm, &delay) >= 0 && delay > 0)
        played = m_framesWritten -
                 std::min<std::uint64_t>(static_cast<std::uint64_t>(delay), m_framesWritten);
    const auto now = std::chrono::steady_clock::now();
    if (played > m_framesPlayed) {
        m_framesPlayed = played;
        m_lastProgress = now;
    }
    lock.lock();
    // With no progress for more than five seconds, every in-flight buffer is let go regardless of
    // its end frame, and m_stalled stays set.
    const bool stalled = m_stalled || now - m_lastProgress > kStallTimeout;
    while (!m_inFlight.empty() && (m_inFlight.front().endFrame <= m_framesPlayed || stalled)) {
        WaveHeader *h = m_inFlight.front().header;
        m_inFlight.pop_front();
        h->dwFlags.store((h->dwFlags.load() & ~kHeaderInQueue) | kHeaderDone,
                         std::memory_order_release);
    }
    if (stalled)
        m_stalled = true;
}

void AlsaWaveOutput::writeBuffer(std::unique_lock<std::mutex> &lock, WaveHeader &header)
{
    const std::uint8_t *data = header.lpData;
    // Only whole frames are sent: with 4-byte frames, 1002 bytes give 250 frames, and the last 2
    // bytes are not played.
    snd_pcm_uframes_t left = header.dwBufferLength / m_frameBytes;
    // A reset, abandon or lost PCM ends the loop with the rest of the buffer unsent.
    while (left > 0 && !m_resetRequested && !m_abandon && !m_lost) {
        lock.unlock();
        const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, data, left);
        if (n == -EAGAIN) {
            // ALSA's buffer is full; waits for room for at most kWaitMs.
            snd_pcm_wait(m_pcm, kWaitMs);
            if (std::chrono::steady_clock::now() - m_lastProgress > kStallTimeout) {
                m_stalled = true; // ALSA takes nothing more: let the rest of the buffer go
                left = 0;
            }
        } else if (n < 0) {
            // An underrun or a suspend: recover and go on. A PCM that cannot recover is lost.
            if (snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0) {
                m_lost = true;
                left = 0;
            }
        } else {
            data += static_cast<std::size_t>(n) * m_frameBytes;
            left -= static_cast<snd_pcm_uframes_t>(n);
            m_framesWritten += static_cast<std::uint64_t>(n);
            m_lastProgress = std::chrono::steady_clock::now();
        }
        lock.lock();
        // Runs after each piece, so earlier buffers are marked done while a long buffer is still
        // being fed.
        markPlayed(lock);
    }
}

void AlsaWaveOutput::run()
{
    std::unique_lock lock(m_mutex);
    // The stall clock starts when the thread does.
    m_lastProgress = std::chrono::steady_clock::now();
    for (;;) {
        if (m_resetRequested || m_abandon) {
            lock.unlock();
            // Drop discards what ALSA holds, and prepare makes the PCM ready for new writes.
            // Setting played equal to written keeps the two counts aligned for the buffers that
            // follow.
            snd_pcm_drop(m_pcm);
            snd_pcm_prepare(m_pcm);
            lock.lock();
            m_framesPlayed = m_framesWritten;
            markAllDone(lock);
            if (m_resetRequested) {
                m_resetRequested = false;
                m_resetDone.notify_all();
            }
            // An abandoning stop returns only after everything is marked done.
            if (m_stopRequested)
                return;
            continue;
        }
        if (!m_queue.empty()) {
            WaveHeader *header = m_queue.front();
            // The header stays at the front of m_queue while it is written, so a reset that
            // interrupts it marks it done with the rest.
            writeBuffer(lock, *header);
            if (m_resetRequested || m_abandon)
                continue; // the reset marks this buffer done with the rest
            if (m_lost) {
                markAllDone(lock); // this buffer and every one behind it
                continue;
            }
            m_queue.pop_front();
            // endFrame counts every frame written so far, including this buffer's.
            m_inFlight.push_back({header, m_framesWritten});
            continue;
        }
        if (!m_inFlight.empty()) {
            markPlayed(lock);
            if (!m_inFlight.empty())
                m_wake.wait_for(lock, std::chrono::milliseconds(kWaitMs / 2));
            continue;
        }
        // A plain stop returns only once both queues are empty, so everything written is played
        // first.
        if (m_stopRequested)
            return;
        m_wake.wait(lock);
    }
}

} // namespace kestrovin
