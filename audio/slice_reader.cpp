/*
 * Reads stretches of recording files as one continuous stream of 16-bit samples. check() must come
 * first: it opens a descriptor per stretch, verifies that each file is RIFF/WAVE PCM, mono, 8000
 * Hz, 16-bit, finds where its samples start, confirms the file holds the whole stretch and sums
 * the total. read() then copies stretch after stretch into the caller's buffer, keeping the
 * current stretch and how far into it reading has come. Every error goes through fail(), which
 * keeps a sentence for the user and ends all further reading.
 */
#include "audio/slice_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

namespace kestrovin::audio_export {
namespace {

// RIFF/WAVE layout: the "RIFF" id, its size and "WAVE", then chunks of an id, a 32-bit size
// and the body, padded to an even length.
constexpr std::size_t kRiffHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kFormatBytes = 16;
// The header is searched for the data chunk within this many bytes; ours is 44.
constexpr std::size_t kHeadBytes = 4096;
constexpr std::uint16_t kPcm = 1;
constexpr std::uint32_t kRate = 8000;
constexpr std::uint16_t kBitsPerSample = 16;
// Mono 16-bit: one sample is two bytes, which turns sample counts into byte offsets.
constexpr std::int64_t kBytesPerSample = 2;

std::uint32_t le32(const std::uint8_t *p)
{
    // The top byte is widened before its shift so that bit 31 does not land in the sign of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::string quoted(const std::string &path)
{
    return "\"" + path + "\"";
}

// Reads up to size bytes at offset, retrying interrupted and partial reads.
std::int64_t readAt(int fd, std::int64_t offset, void *data, std::size_t size)
{
    auto *bytes = static_cast<std::uint8_t *>(data);
    std::size_t got = 0;
    // Stops at size bytes, at a read error (-1, with errno kept) or at end of file, where the
    // shorter count is returned.
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

} // namespace

SliceReader::SliceReader(std::vector<Slice> slices) : m_slices(std::move(slices)) {}

SliceReader::~SliceReader()
{
    for (const Part &part : m_parts)
        if (part.fd >= 0)
            ::close(part.fd);
}

bool SliceReader::fail(std::string message)
{
    m_error = std::move(message);
    // Moving the cursor past the last stretch makes read() return nothing from now on.
    m_next = m_slices.size();
    return false;
}

bool SliceReader::openPart(const std::string &path, Part &part)
{
    part.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (part.fd < 0)
        return fail("The recording " + quoted(path) + " cannot be read: " + std::strerror(errno) +
                    ".");
    std::array<std::uint8_t, kHeadBytes> head{};
    // A file shorter than kHeadBytes is fine: only the bytes read are searched, and got bounds
    // every check below.
    const std::int64_t got = readAt(part.fd, 0, head.data(), head.size());
    if (got < 0)
        return fail("The recording " + quoted(path) + " cannot be read: " + std::strerror(errno) +
                    ".");
    const auto size = static_cast<std::size_t>(got);
    const std::string notOurs = "The file " + quoted(path) + " is not an 8 kHz mono recording.";
    if (size < kRiffHeaderBytes || std::memcmp(head.data(), "RIFF", 4) != 0 ||
        std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return fail(notOurs);
    bool formatSeen = false;
    std::size_t pos = kRiffHeaderBytes;
    // A data chunk whose header lies past the bytes read is never found, and the file is refused.
    while (pos + kChunkHeaderBytes <= size) {
        const std::uint8_t *chunk = head.data() + pos;
        const std::uint32_t bodyBytes = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fmt body must be at least 16 bytes and lie wholly inside the bytes read before
            // its fields are looked at.
            if (bodyBytes < kFormatBytes || pos + kChunkHeaderBytes + kFormatBytes > size)
                return fail(notOurs);
            const std::uint8_t *format = chunk + kChunkHeaderBytes;
            // Fields at offsets 0, 2, 4 and 14 of the fmt body: format tag, channels, sample rate
            // and bits per sample.
            if (le16(format) != kPcm || le16(format + 2) != 1 || le32(format + 4) != kRate ||
                le16(format + 14) != kBitsPerSample)
                return fail(notOurs);
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The data chunk's size is not read: it lags while the part is being recorded.
            if (!formatSeen)
                return fail(notOurs);
            // Samples start right after the data chunk's 8-byte header: at 44 for a 44-byte
            // header.
            part.dataOffset = static_cast<std::int64_t>(pos + kChunkHeaderBytes);
            return true;
        }
        // A body of odd length carries a pad byte, so e.g. a 17-byte body moves pos on by 26.
        pos += kChunkHeaderBytes + bodyBytes + (bodyBytes & 1);
    }
    return fail(notOurs);
}

bool SliceReader::check()
{
    m_error.clear();
    // Each stretch gets its own Part and descriptor, even when several stretches name the same
    // file.
    m_parts.assign(m_slices.size(), Part{});
    m_total = 0;
    for (std::size_t i = 0; i < m_slices.size(); ++i) {
        const Slice &slice = m_slices[i];
        if (slice.firstSample < 0 || slice.samples < 0)
            return fail("A stretch of " + quoted(slice.path) + " has a negative position.");
        if (!openPart(slice.path, m_parts[i]))
            return false;
        struct stat info
        {
        };
        if (::fstat(m_parts[i].fd, &info) != 0)
            return fail("The recording " + quoted(slice.path) +
                        " cannot be read: " + std::strerror(errno) + ".");
        // Counted from the file's length, not the data chunk's size; the result is negative when
        // the file ends inside its header, hence the clamp.
        const std::int64_t held =
            std::max<std::int64_t>(0, (info.st_size - m_parts[i].dataOffset) / kBytesPerSample);
        // Never adds firstSample and samples; e.g. with 8000 samples held, firstSample 7000 and
        // samples 1500 fail, because 1500 > 1000.
        if (slice.firstSample > held || slice.samples > held - slice.firstSample)
            return fail("The recording " + quoted(slice.path) + " holds " + std::to_string(held) +
                        " samples, fewer than the " +
                        std::to_string(slice.firstSample + slice.samples) +
                        " its transmission needs.");
        m_total += slice.samples;
    }
    m_next = 0;
    m_done = 0;
    return true;
}

std::size_t SliceReader::read(std::span<std::int16_t> out)
{
    std::size_t filled = 0;
    while (filled < out.size() && m_next < m_slices.size()) {
        const Slice &slice = m_slices[m_next];
        const std::int64_t left = slice.samples - m_done;
        if (left <= 0) {
            ++m_next;
            m_done = 0;
            continue;
        }
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(out.size() - filled)));
        const Part &part = m_parts[m_next];
        std::uint8_t *bytes = reinterpret_cast<std::uint8_t *>(out.data() + filled);
        // m_done counts the samples already taken from this stretch, so one stretch may be spread
        // over several calls.
        const std::int64_t offset =
            part.dataOffset + (slice.firstSample + m_done) * kBytesPerSample;
        const std::int64_t got = readAt(part.fd, offset, bytes, want * kBytesPerSample);
        if (got != static_cast<std::int64_t>(want * kBytesPerSample)) {
            const std::string reason = got < 0 ? std::strerror(errno) : "it ended early";
            fail("The recording " + quoted(slice.path) + " cannot be read: " + reason + ".");
            // Samples already copied in this call are not counted: the caller gets 0, and fail()
            // stops later calls.
            return 0;
        }
        // The file is little-endian; so is every machine the viewer is built for, but a
        // big-endian one would swap here.
        if constexpr (std::endian::native == std::endian::big) {
            // Converted in place: each sample is read from the two bytes it then overwrites.
            for (std::size_t i = 0; i < want; ++i)
                out[filled + i] = static_cast<std::int16_t>(le16(bytes + 2 * i));
        }
        filled += want;
        m_done += static_cast<std::int64_t>(want);
    }
    return filled;
}

} // namespace kestrovin::audio_export
