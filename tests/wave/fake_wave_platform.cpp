/*
 * Stands in for the wave platform in tests. openOutput and openConverter hand out a FakeOutput and
 * a FakeConverter that keep a reference to the FakeWavePlatform and route every call through
 * enter. enter logs each call, counts it per kind and returns any failure that failCall scripted
 * for that occurrence. Written headers are kept as pointers in one queue owned by the platform.
 * Instant playback finishes each header at once, while Pumped playback waits for finishOne or
 * play, which copy its bytes into played and set its done flag.
 */
#include "fake_wave_platform.h"

#include "base/pcm_format.h"

#include <algorithm>

namespace kestrovin::test {

namespace {

// Clears the in-queue flag and sets the done flag, keeping the prepared bit as it was.
void markDone(WaveHeader &header)
{
    header.dwFlags.store((header.dwFlags.load() & ~kHeaderInQueue) | kHeaderDone);
}

class FakeOutput final : public WaveOutput
{
public:
    explicit FakeOutput(FakeWavePlatform &platform) : m_platform(platform)
    {
        // devicesOpen drops only in the destructor, so a device whose close failed still counts
        // while its owner keeps it.
        ++m_platform.devicesOpen;
        m_platform.mostDevicesOpen = std::max(m_platform.mostDevicesOpen, m_platform.devicesOpen);
    }
    ~FakeOutput() override
    {
        if (m_platform.held() > 0)
            m_platform.breaches.push_back("device destroyed while holding buffers");
        --m_platform.devicesOpen;
    }

    MmResult prepareHeader(WaveHeader &header) override
    {
        if (MmResult rc = m_platform.enter(WaveCall::PrepareHeader))
            return rc;
        header.dwFlags.fetch_or(kHeaderPrepared);
        return mm::kNoError;
    }
    MmResult write(WaveHeader &header) override
    {
        if (MmResult rc = m_platform.enter(WaveCall::Write))
            return rc;
        if (!(header.dwFlags.load() & kHeaderPrepared))
            return mm::kUnprepared;
        if (m_platform.holds(header)) {
            m_platform.breaches.push_back("buffer written again while the device holds it");
            return mm::kStillPlaying;
        }
        // Flags go first because Instant playback finishes the buffer inside queue; markDone must
        // come last so the header ends done, not in queue.
        header.dwFlags.store((header.dwFlags.load() & ~kHeaderDone) | kHeaderInQueue);
        m_platform.queue(header);
        return mm::kNoError;
    }
    MmResult unprepareHeader(WaveHeader &header) override
    {
        if (MmResult rc = m_platform.enter(WaveCall::UnprepareHeader))
            return rc;
        if (m_platform.holds(header))
            return mm::kStillPlaying;
        header.dwFlags.fetch_and(~kHeaderPrepared);
        return mm::kNoError;
    }
    MmResult reset() override
    {
        if (MmResult rc = m_platform.enter(WaveCall::Reset))
            return rc;
        m_platform.finishAll();
        return mm::kNoError;
    }
    MmResult close() override
    {
        if (MmResult rc = m_platform.enter(WaveCall::CloseOutput))
            return rc;
        // A scripted failure returns before this check, so it records no breach.
        if (m_platform.held() > 0) {
            m_platform.breaches.push_back("device closed while holding buffers");
            return mm::kStillPlaying;
        }
        return mm::kNoError;
    }

private:
    FakeWavePlatform &m_platform;
};

class FakeConverter final : public WaveConverter
{
public:
    explicit FakeConverter(FakeWavePlatform &platform) : m_platform(platform) {}

    MmResult size(std::uint32_t sourceBytes, std::uint32_t &destinationBytes) override
    {
        if (MmResult rc = m_platform.enter(WaveCall::Size))
            return rc;
        // Each converter call passes through enter first, so a scripted failure stops it before
        // the identity converter.
        return m_identity.size(sourceBytes, destinationBytes);
    }
    MmResult prepareHeader(ConverterHeader &header) override
    {
        if (MmResult rc = m_platform.enter(WaveCall::PrepareConverterHeader))
            return rc;
        return m_identity.prepareHeader(header);
    }
    MmResult convert(ConverterHeader &header, std::uint32_t flags) override
    {
        if (MmResult rc = m_platform.enter(WaveCall::Convert))
            return rc;
        return m_identity.convert(header, flags);
    }
    MmResult unprepareHeader(ConverterHeader &header) override
    {
        if (MmResult rc = m_platform.enter(WaveCall::UnprepareConverterHeader))
            return rc;
        return m_identity.unprepareHeader(header);
    }
    MmResult close() override { return m_platform.enter(WaveCall::CloseConverter); }

private:
    FakeWavePlatform &m_platform;
    IdentityConverter m_identity;
};

} // namespace

void FakeWavePlatform::failCall(WaveCall call, MmResult code, int occurrence,
                                std::int32_t systemError)
{
    m_failures[{call, occurrence}] = {code, systemError};
}

MmResult FakeWavePlatform::enter(WaveCall call)
{
    calls.push_back(call);
    // After failCall(Write, 33, 2), the first Write gets n = 1, finds no entry and succeeds; the
    // second gets n = 2 and returns 33. Each call that does not fail clears lastError.
    const int n = ++m_counts[call];
    const auto it = m_failures.find({call, n});
    if (it == m_failures.end()) {
        m_lastError = 0;
        return mm::kNoError;
    }
    m_lastError = it->second.second;
    return it->second.first;
}

int FakeWavePlatform::count(WaveCall call) const
{
    const auto it = m_counts.find(call);
    return it == m_counts.end() ? 0 : it->second;
}

void FakeWavePlatform::queue(WaveHeader &header)
{
    m_queue.push_back(&header);
    if (playback == Playback::Instant)
        finishOne();
}

bool FakeWavePlatform::holds(const WaveHeader &header) const
{
    // Compared by address, not by contents.
    return std::find(m_queue.begin(), m_queue.end(), &header) != m_queue.end();
}

bool FakeWavePlatform::finishOne()
{
    if (m_queue.empty())
        return false;
    WaveHeader &header = *m_queue.front();
    m_queue.pop_front();
    played.emplace_back(header.lpData, header.lpData + header.dwBufferLength);
    markDone(header);
    m_frontPlayedBytes = 0;
    return true;
}

void FakeWavePlatform::play(std::chrono::milliseconds time)
{
    // If pcm::kByteRate is 16,000 bytes a second, 150 ms gives 2400 bytes; with an 800-byte front
    // already 300 bytes in, that finishes it (500) and two more 800-byte buffers, leaving 300
    // bytes played into the next.
    std::size_t budget = static_cast<std::size_t>(time.count()) * pcm::kByteRate / 1000;
    while (!m_queue.empty()) {
        const std::size_t left = m_queue.front()->dwBufferLength - m_frontPlayedBytes;
        // Exactly enough budget finishes the buffer; budget left after the queue empties is
        // dropped.
        if (budget < left) {
            m_frontPlayedBytes += budget;
            return;
        }
        budget -= left;
        finishOne();
    }
}

void FakeWavePlatform::finishAll()
{
    // A reset stops the device: what it holds is let go unplayed.
    for (WaveHeader *header : m_queue)
        markDone(*header);
    m_queue.clear();
    m_frontPlayedBytes = 0;
}

MmResult FakeWavePlatform::openOutput(const WaveFormat &format, std::unique_ptr<WaveOutput> &device)
{
    (void)format;
    // Resetting first destroys any device already held, lowering devicesOpen, and leaves the
    // parameter empty on failure.
    device.reset();
    if (MmResult rc = enter(WaveCall::OpenOutput))
        return rc;
    device = std::make_unique<FakeOutput>(*this);
    return mm::kNoError;
}

MmResult FakeWavePlatform::openConverter(const WaveFormat &source, const WaveFormat &destination,
                                         std::unique_ptr<WaveConverter> &converter)
{
    converter.reset();
    if (MmResult rc = enter(WaveCall::OpenConverter))
        return rc;
    if (MmResult rc = IdentityConverter::check(source, destination))
        return rc;
    converter = std::make_unique<FakeConverter>(*this);
    return mm::kNoError;
}

} // namespace kestrovin::test
