/*
 * Plays a clip through a wave output device in steps driven by tick. start takes the audio focus
 * and waits; tick opens the output once the focus reports it free, then refills each buffer that
 * the device has handed back and queues it again. A source is either recording parts read through
 * SliceReader or samples held in memory. finish is the only path back to Idle: it releases the
 * output, drops the source, lets go of the focus, and only then calls the finished callback.
 */
#include "audio/clip_player.h"

#include "base/ui_text.h"

#include "wave/audio_error.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace kestrovin {
namespace {

constexpr std::uint32_t kRate = 8000;
constexpr std::uint16_t kBytesPerSample = 2;
// 8 kHz mono 16-bit PCM, which is 16000 bytes per second.
constexpr WaveFormat kFormat{kFormatPcm, 1, kRate, kRate *kBytesPerSample, kBytesPerSample, 16, 0};

// A header the device still holds; its buffer must not be refilled until this flag clears.
bool inQueue(const WaveHeader &header)
{
    return (header.dwFlags.load() & kHeaderInQueue) != 0;
}

} // namespace

class ClipPlayer::Source
{
public:
    virtual ~Source() = default;
    // Fills `out` with the next samples; returns how many (0 at the end or on an error).
    virtual std::size_t read(std::span<std::int16_t> out) = 0;
    virtual bool atEnd() const = 0;
    virtual std::int64_t totalSamples() const = 0;
    virtual const std::string &error() const = 0;
};

// Recording parts read through SliceReader; check must pass before the source is played.
class ClipPlayer::PartsSource final : public Source
{
public:
    explicit PartsSource(std::vector<audio_export::Slice> slices) : m_reader(std::move(slices)) {}
    bool check() { return m_reader.check(); }
    std::size_t read(std::span<std::int16_t> out) override { return m_reader.read(out); }
    bool atEnd() const override { return m_reader.atEnd(); }
    std::int64_t totalSamples() const override { return m_reader.totalSamples(); }
    const std::string &error() const override { return m_reader.error(); }

private:
    audio_export::SliceReader m_reader;
};

// Samples held in memory; it never fails, so error() stays empty.
class ClipPlayer::MemorySource final : public Source
{
public:
    explicit MemorySource(std::vector<std::int16_t> samples) : m_samples(std::move(samples)) {}
    std::size_t read(std::span<std::int16_t> out) override
    {
        // m_next never exceeds the size, so the subtraction cannot wrap, and at the end count is
        // 0.
        const std::size_t count = std::min(out.size(), m_samples.size() - m_next);
        std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(m_next), count, out.begin());
        m_next += count;
        return count;
    }
    bool atEnd() const override { return m_next >= m_samples.size(); }
    std::int64_t totalSamples() const override
    {
        return static_cast<std::int64_t>(m_samples.size());
    }
    const std::string &error() const override { return m_noError; }

private:
    std::vector<std::int16_t> m_samples;
    std::size_t m_next = 0;
    std::string m_noError;
};

// The buffers are sized once here and reused for every clip, with one buffer per header.
ClipPlayer::ClipPlayer(WavePlatform &platform, AudioFocus &focus)
    : m_platform(platform), m_focus(focus)
{
    for (auto &buffer : m_buffers)
        buffer.resize(kBufferSamples);
}

ClipPlayer::~ClipPlayer()
{
    // An idle player holds neither output nor focus. Otherwise the output is abandoned and the
    // focus is released, but the finished callback is not called.
    if (m_state == State::Idle)
        return;
    releaseOutput(true);
    m_focus.releaseFromClip();
}

bool ClipPlayer::play(std::vector<audio_export::Slice> slices, Finished finished,
                      std::string &message)
{
    // A clip that is already playing ends first as Stopped, and its callback runs before the new
    // clip is set up.
    stop();
    auto reader = std::make_unique<PartsSource>(std::move(slices));
    // On a failed check nothing has started: the state stays Idle and the focus is not taken.
    if (!reader->check()) {
        message = reader->error();
        return false;
    }
    start(std::move(reader), std::move(finished));
    return true;
}

void ClipPlayer::playSamples(std::vector<std::int16_t> samples, Finished finished)
{
    stop();
    start(std::make_unique<MemorySource>(std::move(samples)), std::move(finished));
}

std::int64_t ClipPlayer::totalSamples() const
{
    return m_reader ? m_reader->totalSamples() : 0;
}

void ClipPlayer::start(std::unique_ptr<Source> source, Finished finished)
{
    m_reader = std::move(source);
    m_finished = std::move(finished);
    m_samplesWritten = 0;
    m_waitTicks = 0;
    m_state = State::WaitingForOutput;
    // Taken here and released in finish or the destructor, so takes and releases stay paired.
    m_focus.takeForClip();
}

void ClipPlayer::stop()
{
    if (m_state != State::Idle)
        finish(End::Stopped, {});
}

void ClipPlayer::tick()
{
    if (m_state == State::WaitingForOutput) {
        // Live listening drains what its device holds and closes it, and another clip ends;
        // only then is it ours.
        if (m_focus.outputBusy()) {
            // After kFocusWaitTicks ticks of waiting (kTickMs apart when driven by ClipPlayback),
            // the clip gives up.
            if (++m_waitTicks > kFocusWaitTicks)
                finish(End::Failed, ui::translate("kestrovin::ClipPlayer",
                                                  "The sound output is still busy with "
                                                  "other audio, so the recording cannot be "
                                                  "played now."));
            return;
        }
        openOutput();
        return;
    }
    if (m_state != State::Playing)
        return;

    // Headers the device still holds are skipped, and once the source is at its end no header is
    // refilled.
    for (WaveHeader &header : m_headers) {
        if (inQueue(header) || m_reader->atEnd())
            continue;
        if (!refill(header))
            return finish(End::Failed, m_reader->error());
        // A read of zero samples, from a source that has just reached its end, queues nothing.
        if (header.dwBufferLength == 0)
            continue;
        if (const MmResult rc = m_device->write(header); rc != mm::kNoError)
            return finish(End::Failed,
                          deviceError(ui::translate("kestrovin::ClipPlayer",
                                                    "The sound output stopped playing: %1"),
                                      rc));
    }
    // The end: everything read has been written and the device has played it all.
    if (m_reader->atEnd() && allDone())
        finish(End::Played, {});
}

void ClipPlayer::openOutput()
{
    // The device may exist even when the open fails, so it is counted whenever it exists;
    // releaseOutput closes it and uncounts it.
    const MmResult rc = m_platform.openOutput(kFormat, m_device);
    if (m_device)
        m_focus.clipOutputOpened(); // and closed with it, in releaseOutput
    if (rc != mm::kNoError)
        return finish(End::Failed,
                      deviceError(ui::translate("kestrovin::ClipPlayer",
                                                "The sound output cannot be opened: %1"),
                                  rc));
    // Set before the headers are prepared, so that the closing tick refills and writes them
    // instead of calling openOutput again.
    m_state = State::Playing;
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
        WaveHeader &header = m_headers[i];
        header.lpData = reinterpret_cast<std::uint8_t *>(m_buffers[i].data());
        header.dwBufferLength = 0;
        header.dwFlags.store(0);
        // On failure, finish unprepares only the headers whose prepared flag is already set.
        if (const MmResult rc = m_device->prepareHeader(header); rc != mm::kNoError)
            return finish(End::Failed,
                          deviceError(ui::translate("kestrovin::ClipPlayer",
                                                    "The sound output cannot be opened: %1"),
                                      rc));
    }
    tick(); // the first buffers go out at once
}

bool ClipPlayer::refill(WaveHeader &header)
{
    const std::span<std::int16_t> samples(reinterpret_cast<std::int16_t *>(header.lpData),
                                          kBufferSamples);
    // Reads straight into the header's buffer; a short read near the end gives a shorter buffer.
    const std::size_t got = m_reader->read(samples);
    if (!m_reader->error().empty())
        return false;
    // The length is in bytes: 1000 samples become 2000 bytes.
    header.dwBufferLength = static_cast<std::uint32_t>(got * kBytesPerSample);
    // Counts samples handed to the device, including those not yet played.
    m_samplesWritten += static_cast<std::int64_t>(got);
    return true;
}

bool ClipPlayer::allDone() const
{
    for (const WaveHeader &header : m_headers)
        if (inQueue(header))
            return false;
    return true;
}

void ClipPlayer::releaseOutput(bool abandon)
{
    if (!m_device)
        return;
    // After a full play every buffer is already back; reset is needed only when some buffers are
    // still queued or the clip is abandoned.
    if (abandon || !allDone())
        m_device->reset(); // lets go of every buffer it holds before they are unprepared
    for (WaveHeader &header : m_headers) {
        if (header.dwFlags.load() & kHeaderPrepared)
            m_device->unprepareHeader(header);
        header.dwFlags.store(0);
    }
    // A device that would not close stops safely as it is destroyed.
    m_device->close();
    m_device.reset();
    // Balances clipOutputOpened in openOutput.
    m_focus.clipOutputClosed();
}

void ClipPlayer::finish(End end, const std::string &message)
{
    // Only a clip that played to its end skips the forced reset; Stopped and Failed abandon
    // whatever is still queued.
    releaseOutput(end != End::Played);
    m_reader.reset();
    m_state = State::Idle;
    m_focus.releaseFromClip();
    // Last, so that the owner may start the next clip from here.
    if (Finished finished = std::move(m_finished))
        finished(end, message);
}

std::string ClipPlayer::deviceError(const std::string &sentence, MmResult rc) const
{
    // The detail is the device's error text and "(code N", plus the system error text when
    // lastError is nonzero, then ")". It fills the sentence's %1, and a final period is added.
    std::string detail =
        std::string(audioErrorText(rc)) + " (" +
        ui::arg(ui::translate("kestrovin::ClipPlayer", "code %1"), {std::to_string(rc)});
    if (const std::int32_t system = m_platform.lastError(); system != 0)
        detail += ", " + std::string(std::strerror(system));
    return ui::arg(sentence, {detail + ")"}) + ".";
}

} // namespace kestrovin
