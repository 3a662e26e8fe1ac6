/*
 * Writes a 16-bit PCM WAV recording straight to a descriptor with positioned writes. A caller
 * opens or adopts a descriptor, then feeds bytes at a 1-based WavPos through putByte and putBytes.
 * WavPos advances even when a write fails or no file is open. writeSizes then patches the size
 * fields. m_fileEnd starts at the file's size and grows with each write, so the header never
 * claims bytes that were not written.
 */
#include "audio/wav_file.h"

#include "base/pcm_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrovin {

namespace {

// The two 32-bit size fields that header() leaves 0 and writeSizes fills later.
constexpr off_t kRiffSizeOffset = 4;
constexpr off_t kDataSizeOffset = 40;
constexpr std::int64_t kRiffSizeExtra = 36; // RIFF size = data size + the header after it
constexpr mode_t kCreateMode = 0644;

constexpr std::uint16_t kFormatPcm = 1;
using pcm::kBitsPerSample;
using pcm::kBlockAlign;
using pcm::kByteRate;
using pcm::kChannels;
using pcm::kSampleRate;
constexpr std::uint32_t kFormatChunkSize = 16;

// Little-endian, as RIFF stores numbers: 0x1234 becomes the bytes 0x34, 0x12.
void putLe16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe32(std::uint8_t *p, std::uint32_t v)
{
    putLe16(p, static_cast<std::uint16_t>(v));
    putLe16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

WavFile::~WavFile()
{
    close();
}

std::array<std::uint8_t, WavFile::kHeaderBytes> WavFile::header()
{
    std::array<std::uint8_t, kHeaderBytes> h{};
    std::uint8_t *p = h.data();
    std::memcpy(p, "RIFF", 4);
    putLe32(p + 4, 0);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    putLe32(p + 16, kFormatChunkSize);
    putLe16(p + 20, kFormatPcm);
    putLe16(p + 22, kChannels);
    putLe32(p + 24, kSampleRate);
    putLe32(p + 28, kByteRate);
    putLe16(p + 32, kBlockAlign);
    putLe16(p + 34, kBitsPerSample);
    std::memcpy(p + 36, "data", 4);
    putLe32(p + 40, 0);
    return h;
}

bool WavFile::open(const std::string &path, std::string &error)
{
    close();
    int fd;
    do {
        // Without O_TRUNC, reopening an existing part keeps its samples; an interrupted open is
        // retried.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kCreateMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // Only a regular file's size counts as its length; anything else starts at 0, so writeSizes
    // waits until a whole header has been written.
    m_fileEnd = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    return true;
}

void WavFile::adopt(int fd)
{
    close();
    struct stat st
    {
    };
    m_fd = fd;
    // A failed fstat leaves the length at 0 instead of failing; the descriptor is kept either way.
    m_fileEnd =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

std::int64_t WavFile::writeAt(std::int64_t offset, const std::uint8_t *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, data + done, size - done,
                                   static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes sets no errno, so it is recorded as ENOSPC.
        if (n <= 0) {
            m_lastError = n < 0 ? errno : ENOSPC;
            break; // the rest is lost; a retry would fail the same way
        }
        done += static_cast<std::size_t>(n);
    }
    if (done > 0) {
        m_fileEnd = std::max(m_fileEnd, offset + static_cast<std::int64_t>(done));
    }
    return static_cast<std::int64_t>(done);
}

bool WavFile::putByte(std::int32_t &wavPos, std::uint8_t b)
{
    return putBytes(wavPos, std::span<const std::uint8_t>(&b, 1));
}

void WavFile::skip(std::int32_t &wavPos, std::size_t count) const
{
    if (wavPos >= m_cap) {
        return;
    }
    // Stops exactly at the cap: with cap 100, wavPos 98 and count 5, wavPos ends at 100.
    const std::int64_t room = m_cap - static_cast<std::int64_t>(wavPos);
    wavPos = static_cast<std::int32_t>(
        wavPos + std::min<std::int64_t>(room, static_cast<std::int64_t>(count)));
}

bool WavFile::putBytes(std::int32_t &wavPos, std::span<const std::uint8_t> bytes)
{
    if (wavPos >= m_cap) {
        return true; // the cap: nothing more is stored and WavPos stays
    }
    const std::int64_t room = m_cap - static_cast<std::int64_t>(wavPos);
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(room, static_cast<std::int64_t>(bytes.size())));
    // WavPos 1 is file offset 0; a wavPos of 0 or below writes nothing but still advances.
    const std::int64_t offset = static_cast<std::int64_t>(wavPos) - 1;
    bool stored = true;
    if (m_fd >= 0 && offset >= 0 && count > 0) {
        // A failed write is skipped; time still moves on.
        stored = writeAt(offset, bytes.data(), count) == static_cast<std::int64_t>(count);
    }
    // Advances by the bytes that fit under the cap, whether or not they were stored.
    wavPos = static_cast<std::int32_t>(wavPos + static_cast<std::int64_t>(count));
    return stored;
}

void WavFile::writeSizes(std::int32_t wavPos)
{
    // Without a whole header in the file there is nothing to describe.
    if (m_fd < 0 || m_fileEnd < kHeaderBytes) {
        return;
    }
    std::int64_t dataBytes =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(wavPos) - kFirstSamplePos);
    // Never claim bytes the file does not hold, and only whole samples.
    dataBytes = std::min(dataBytes, m_fileEnd - kHeaderBytes);
    // wavPos 1046 gives 1001 bytes. A file of 1044 bytes caps that at 1000, which is whole 2-byte
    // samples, so the RIFF field gets 1036 and the data field 1000.
    dataBytes -= dataBytes % pcm::kBytesPerSample;

    std::array<std::uint8_t, 4> field{};
    putLe32(field.data(), static_cast<std::uint32_t>(kRiffSizeExtra + dataBytes));
    // The results are not checked; a failed write leaves the old size and shows only through
    // lastError.
    writeAt(kRiffSizeOffset, field.data(), field.size());
    putLe32(field.data(), static_cast<std::uint32_t>(dataBytes));
    writeAt(kDataSizeOffset, field.data(), field.size());
}

void WavFile::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_fileEnd = 0;
}

} // namespace kestrovin
