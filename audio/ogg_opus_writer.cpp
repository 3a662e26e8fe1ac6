#include "audio/ogg_opus_writer.h"

#include <ogg/ogg.h>
#include <opus/opus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace kestrovin::audio_export {
namespace {

constexpr int kRate = 8000;
constexpr int kGranuleRate = 48000; // Ogg Opus counts time in 48 kHz samples
constexpr int kGranulePerSample = kGranuleRate / kRate;
constexpr int kFrameSamples = kRate / 50; // 20 ms
constexpr int kMaxPacketBytes = 1275;
constexpr int kBitrate = 24000;
// The CELT layer at its lowest complexity: the speech-tuned layer or a higher complexity
// costs five to ten times the time for no gain a listener to this 8 kHz audio would hear.
constexpr int kApplication = OPUS_APPLICATION_RESTRICTED_LOWDELAY;
constexpr int kComplexity = 0;

void put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putText(std::vector<std::uint8_t> &out, const std::string &text)
{
    put32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

bool writeAll(int fd, const unsigned char *data, long size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

struct OggOpusWriter::Stream
{
    ogg_stream_state state{};
    bool initialised = false;
};

OggOpusWriter::OggOpusWriter() : m_stream(std::make_unique<Stream>()) {}

OggOpusWriter::~OggOpusWriter()
{
    if (m_encoder)
        opus_encoder_destroy(m_encoder);
    if (m_stream->initialised)
        ogg_stream_clear(&m_stream->state);
}

bool OggOpusWriter::fail(std::string message)
{
    m_error = std::move(message);
    return false;
}

bool OggOpusWriter::open(int fd, const Tags &tags)
{
    m_fd = fd;
    int rc = OPUS_OK;
    m_encoder = opus_encoder_create(kRate, 1, kApplication, &rc);
    if (rc != OPUS_OK)
        return fail(std::string("the Opus encoder cannot be set up: ") + opus_strerror(rc));
    opus_encoder_ctl(m_encoder, OPUS_SET_COMPLEXITY(kComplexity));
    opus_encoder_ctl(m_encoder, OPUS_SET_BITRATE(kBitrate));
    opus_int32 lookahead = 0;
    opus_encoder_ctl(m_encoder, OPUS_GET_LOOKAHEAD(&lookahead));
    m_preSkip = lookahead * kGranulePerSample;

    if (ogg_stream_init(&m_stream->state, static_cast<int>(std::random_device()() & 0x7FFFFFFF)))
        return fail("the Ogg stream cannot be set up");
    m_stream->initialised = true;

    std::vector<std::uint8_t> head{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1};
    put16(head, static_cast<std::uint16_t>(m_preSkip));
    put32(head, kRate); // the input's rate, for a player that wants it back
    put16(head, 0);     // output gain
    head.push_back(0);  // channel mapping family: mono
    std::vector<std::uint8_t> comments{'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
    putText(comments, opus_get_version_string());
    const std::pair<const char *, const std::string *> fields[] = {{"TITLE=", &tags.title},
                                                                   {"ARTIST=", &tags.artist},
                                                                   {"COMMENT=", &tags.comment},
                                                                   {"DATE=", &tags.date}};
    std::uint32_t count = 0;
    for (const auto &[name, value] : fields)
        count += value->empty() ? 0 : 1;
    put32(comments, count);
    for (const auto &[name, value] : fields)
        if (!value->empty())
            putText(comments, name + *value);

    // Each header packet on a page of its own.
    for (std::vector<std::uint8_t> *packet : {&head, &comments}) {
        ogg_packet p{};
        p.packet = packet->data();
        p.bytes = static_cast<long>(packet->size());
        p.b_o_s = packet == &head ? 1 : 0;
        p.packetno = m_packetNo++;
        if (ogg_stream_packetin(&m_stream->state, &p) != 0 || !writePages(true))
            return m_error.empty() ? fail("the Ogg stream cannot be written") : false;
    }
    return true;
}

bool OggOpusWriter::write(std::span<const std::int16_t> samples)
{
    m_samples += static_cast<std::int64_t>(samples.size());
    std::size_t at = 0;
    if (!m_pending.empty()) {
        const std::size_t take =
            std::min(samples.size(), static_cast<std::size_t>(kFrameSamples) - m_pending.size());
        m_pending.insert(m_pending.end(), samples.begin(), samples.begin() + take);
        at = take;
        if (m_pending.size() < static_cast<std::size_t>(kFrameSamples))
            return true;
        if (!encodeFrame(m_pending.data()))
            return false;
        m_pending.clear();
    }
    for (; at + kFrameSamples <= samples.size(); at += kFrameSamples)
        if (!encodeFrame(samples.data() + at))
            return false;
    m_pending.assign(samples.begin() + static_cast<long>(at), samples.end());
    return true;
}

bool OggOpusWriter::encodeFrame(const std::int16_t *frame)
{
    std::vector<std::uint8_t> packet(kMaxPacketBytes);
    const opus_int32 bytes =
        opus_encode(m_encoder, frame, kFrameSamples, packet.data(), kMaxPacketBytes);
    if (bytes < 0)
        return fail(std::string("the audio cannot be encoded: ") + opus_strerror(bytes));
    packet.resize(static_cast<std::size_t>(bytes));
    m_encoded += kFrameSamples;
    return submit(std::move(packet), m_encoded * kGranulePerSample);
}

bool OggOpusWriter::submit(std::vector<std::uint8_t> packet, std::int64_t granule)
{
    // Each packet goes into the stream once the next is known, so that the last one can carry
    // the end-of-stream mark and the trimmed end (see finish).
    if (m_holding) {
        ogg_packet p{};
        p.packet = m_held.data();
        p.bytes = static_cast<long>(m_held.size());
        p.granulepos = m_heldGranule;
        p.packetno = m_packetNo++;
        if (ogg_stream_packetin(&m_stream->state, &p) != 0)
            return fail("the Ogg stream cannot be written");
        if (!writePages(false))
            return false;
    }
    m_held = std::move(packet);
    m_heldGranule = granule;
    m_holding = true;
    return true;
}

bool OggOpusWriter::finish()
{
    // The decoder lags by the pre-skip: encode that much silence after the audio so that its
    // last samples come out, and mark the end where the audio ends.
    const std::int64_t lag = m_preSkip / kGranulePerSample;
    std::vector<std::int16_t> tail(static_cast<std::size_t>(lag), 0);
    const std::int64_t samples = m_samples;
    if (!write(tail))
        return false;
    if (!m_pending.empty()) {
        m_pending.resize(kFrameSamples, 0);
        if (!encodeFrame(m_pending.data()))
            return false;
        m_pending.clear();
    }
    if (!m_holding) { // no audio at all: one frame of silence to carry the end
        std::vector<std::int16_t> silence(kFrameSamples, 0);
        if (!encodeFrame(silence.data()))
            return false;
    }
    // The held packet is the last: it carries the end mark, and a granule that trims the
    // padding off the end.
    std::vector<std::uint8_t> last = std::move(m_held);
    m_holding = false;
    ogg_packet p{};
    p.packet = last.data();
    p.bytes = static_cast<long>(last.size());
    p.granulepos = m_preSkip + samples * kGranulePerSample;
    p.e_o_s = 1;
    p.packetno = m_packetNo++;
    if (ogg_stream_packetin(&m_stream->state, &p) != 0)
        return fail("the Ogg stream cannot be written");
    return writePages(true);
}

bool OggOpusWriter::writePages(bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&m_stream->state, &page)
                 : ogg_stream_pageout(&m_stream->state, &page)) {
        if (!writeAll(m_fd, page.header, page.header_len) ||
            !writeAll(m_fd, page.body, page.body_len))
            return fail(std::strerror(errno));
    }
    return true;
}

} // namespace kestrovin::audio_export
