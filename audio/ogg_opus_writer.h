#pragma once

#include "audio/audio_export.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct OpusEncoder;

namespace kestrovin::audio_export {

// Writes 8 kHz mono speech as an Ogg Opus file (RFC 7845) into an open descriptor, with the
// tags as Vorbis comments. The encoder is set up for speed: an hour of audio takes about two
// seconds of one core, a sixth of what the encoder's default settings take, at about
// 24 kbit/s (11 MB an hour). Qt-free.
class OggOpusWriter
{
public:
    OggOpusWriter();
    ~OggOpusWriter();
    OggOpusWriter(const OggOpusWriter &) = delete;
    OggOpusWriter &operator=(const OggOpusWriter &) = delete;

    // Writes the two header packets. False with error() set when encoding or writing fails.
    bool open(int fd, const Tags &tags);
    bool write(std::span<const std::int16_t> samples);
    // Encodes what is left, marks the stream's end and trims it to the samples given.
    bool finish();
    const std::string &error() const { return m_error; }

private:
    struct Stream;

    bool encodeFrame(const std::int16_t *frame);
    bool submit(std::vector<std::uint8_t> packet, std::int64_t granule);
    bool writePages(bool flush);
    bool fail(std::string message);

    int m_fd = -1;
    OpusEncoder *m_encoder = nullptr;
    std::unique_ptr<Stream> m_stream;
    std::vector<std::int16_t> m_pending; // samples short of a whole frame
    std::vector<std::uint8_t> m_held;    // the latest packet, sent once the next one is known
    std::int64_t m_heldGranule = 0;
    bool m_holding = false;
    std::int64_t m_samples = 0; // given by the caller
    std::int64_t m_encoded = 0; // encoded, in frames' worth of samples
    std::int64_t m_packetNo = 0;
    int m_preSkip = 0; // the encoder's delay, in 48 kHz samples
    std::string m_error;
};

} // namespace kestrovin::audio_export
