#include "audio/playback_handoff.h"

#include "wave/wave_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestrovin {

namespace {

constexpr std::int32_t kBytesPerSample = 2;
// A chunk size this small takes each buffer as it comes; above it buffers are paired.
constexpr std::int32_t kDirectChunkBytes = 400;

bool isTrue(Flag flag)
{
    return flag != kFalse;
}

bool mayStart(const WaveStream &stream)
{
    return !isTrue(stream.Playing) && isTrue(stream.PlayDeviceFree) && !isTrue(stream.Recording) &&
           isTrue(stream.RecDeviceFree);
}

} // namespace

PlaybackHandOff::PlaybackHandOff(std::function<void()> clearSoundIndicator,
                                 std::uintptr_t windowHandle, MessageBoxService *messages,
                                 Clock clock)
    : m_clearSoundIndicator(std::move(clearSoundIndicator)), m_windowHandle(windowHandle),
      m_messages(messages), m_clock(std::move(clock))
{
}

std::chrono::steady_clock::time_point PlaybackHandOff::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

bool PlaybackHandOff::waitingToRetry() const
{
    return m_outage && now() < m_retryAt;
}

bool PlaybackHandOff::prerollReached(const WaveStream &stream, std::size_t heldBytes) const
{
    return m_prerollBytes == 0 || stream.queuedBytes(kStream) + heldBytes >= m_prerollBytes;
}

void PlaybackHandOff::keepUp(WaveStream &stream, std::size_t heldBytes)
{
    if (m_lagLimitBytes == 0)
        return;
    std::size_t waiting = stream.queuedBytes(kStream) + heldBytes;
    if (waiting <= m_prerollBytes + m_lagLimitBytes)
        return;
    // Down to the pre-roll and not below it: what stays still rides over a late frame.
    while (stream.hasChunk(kStream) &&
           waiting - stream.slotBytes(kStream, stream.readSlot(kStream)) >= m_prerollBytes) {
        const std::size_t dropped = stream.dropOldestChunk(kStream);
        waiting -= dropped;
        m_droppedBytes += dropped;
    }
}

void PlaybackHandOff::EngineMessages::show(const std::string &text, const std::string &caption)
{
    // The state changes before the box shows: a modal box runs the window's events, and the
    // frames that arrive meanwhile must already see the outage.
    const bool first = !m_owner.m_outage;
    m_owner.m_outage = true;
    m_owner.m_retryAt = m_owner.now() + kRetryInterval;
    if (first)
        m_owner.m_message.emplace(text, caption);
    if (m_owner.m_depth == 0)
        m_owner.showDeferredMessage();
}

void PlaybackHandOff::showDeferredMessage()
{
    if (!m_message)
        return;
    const auto [text, caption] = std::move(*m_message);
    m_message.reset();
    if (m_messages)
        m_messages->show(text, caption);
}

void PlaybackHandOff::holdBack(PendingChunk &pending, std::span<const std::uint8_t> buffer)
{
    const std::size_t bytes = std::min(buffer.size(), pending.data.size()); // fits: checked
    std::copy_n(buffer.begin(), bytes, pending.data.begin());
    pending.length = static_cast<std::int32_t>(bytes) / kBytesPerSample;
}

void PlaybackHandOff::QueueAudioBuffer(WaveStream &stream, Flag PlaybackEnabled,
                                       PendingChunk &pending, std::span<const std::uint8_t> buffer)
{
    if (!isTrue(PlaybackEnabled))
        return;
    if (waitingToRetry()) {
        // Nothing can play it: stored, it would only be played late once the device is back.
        pending.length = 0;
        return;
    }

    if (pending.length == 0 &&
        (stream.waveChunkSize <= kDirectChunkBytes || buffer.size() > pending.data.size())) {
        // A buffer too big to hold back goes on by itself rather than in part.
        stream.SaveStreamBuffer(kStream, buffer);
        stream.AddStreamToQueue(kStream);
    } else if (pending.length == 0) {
        holdBack(pending, buffer);
    } else {
        // Held-back samples first, then the new buffer, as one chunk. The new buffer is handed
        // over here and only here: it is not held back again.
        const std::size_t heldBytes = static_cast<std::size_t>(pending.length) * kBytesPerSample;
        const std::span<const std::uint8_t> held(pending.data.data(), heldBytes);
        if (heldBytes + buffer.size() <= static_cast<std::size_t>(stream.waveChunkSize)) {
            std::vector<std::uint8_t> joined(held.begin(), held.end());
            joined.insert(joined.end(), buffer.begin(), buffer.end());
            stream.SaveStreamBuffer(kStream, joined);
            pending.length = 0;
        } else {
            // The pair would not fit one device buffer: the held-back samples go alone and
            // the new buffer waits for its partner.
            stream.SaveStreamBuffer(kStream, held);
            pending.length = 0;
            if (buffer.size() <= pending.data.size())
                holdBack(pending, buffer);
            else
                stream.SaveStreamBuffer(kStream, buffer);
        }
        stream.AddStreamToQueue(kStream);
    }

    const std::size_t heldBytes = static_cast<std::size_t>(pending.length) * kBytesPerSample;
    keepUp(stream, heldBytes);
    if (mayStart(stream) && prerollReached(stream, heldBytes))
        StartPlayBack(stream);
}

void PlaybackHandOff::Flush(WaveStream &stream, Flag PlaybackEnabled, PendingChunk &pending)
{
    if (!isTrue(PlaybackEnabled) || waitingToRetry())
        return;
    if (pending.length > 0) {
        const std::size_t heldBytes = static_cast<std::size_t>(pending.length) * kBytesPerSample;
        stream.SaveStreamBuffer(kStream,
                                std::span<const std::uint8_t>(pending.data.data(), heldBytes));
        pending.length = 0;
    }
    if (!stream.hasChunk(kStream))
        return;
    stream.AddStreamToQueue(kStream);
    StartPlayBack(stream);
}

void PlaybackHandOff::StartPlayBack(WaveStream &stream)
{
    if (!mayStart(stream) || waitingToRetry())
        return;
    stream.Playing = kTrue;
    ++m_depth;
    if (m_clearSoundIndicator)
        m_clearSoundIndicator();
    std::int16_t idx = static_cast<std::int16_t>(stream.StreamInQueue());
    while (idx != 0) {
        const bool playedOut = stream.PlayWave(m_windowHandle, idx);
        stream.RemoveStreamFromQueue(idx);
        if (playedOut)
            m_outage = false;
        else if (m_outage)
            stream.discardStream(idx); // what piled up while the device failed is stale
        // Chunks stored while PlayWave was closing the device found the stream still queued,
        // so nothing would play them until the next buffer came: queue the stream again.
        // Only after a clean play-out, so that a failing device cannot keep this loop going.
        // With a pre-roll, a playback that ran dry starts again only once it is refilled.
        if (playedOut && isTrue(stream.Playing) && stream.hasChunk(idx) &&
            (idx != kStream || prerollReached(stream, 0)))
            stream.AddStreamToQueue(idx);
        idx = static_cast<std::int16_t>(stream.StreamInQueue());
    }
    stream.Playing = kFalse;
    if (--m_depth == 0)
        showDeferredMessage();
}

} // namespace kestrovin
