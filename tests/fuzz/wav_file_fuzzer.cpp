// The recording file's writer under any sequence of positions and sizes. The input is a list
// of operations, each an opcode byte and its operands:
//   0 putByte(b)                 1 byte
//   1 putBytes(n bytes)          2 bytes n (little-endian, modulo 4096), a seed for the values
//   2 writeSizes                 -
//   3 position = any int32       4 bytes (little-endian)
//   4 position = cap - k         1 byte k
//   5 close and open again, keeping the file
// Checked: the position moves exactly as far as the cap allows; every byte stored at a
// position reads back from offset position - 1; the sizes in the header are whole samples,
// agree with each other and never claim bytes the file does not hold.

#include "audio/wav_file.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using kestrovin::WavFile;

namespace {

constexpr std::int64_t kCap = WavFile::kPositionCap;
constexpr std::int64_t kRiffSizeOffset = 4;
constexpr std::int64_t kDataSizeOffset = 40;
// Longer writes than this add nothing a position near the cap does not already show.
constexpr std::uint32_t kMaxPut = 4096;

class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    std::uint8_t byte() { return empty() ? 0 : m_data[m_at++]; }
    std::uint32_t le(int bytes)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return v;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// An in-memory file, so that no run touches the disk; the writer opens it by name.
int memoryFile(const char *name)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    return fd;
}

std::vector<std::uint8_t> readAt(int fd, std::int64_t offset, std::size_t count)
{
    std::vector<std::uint8_t> out(count);
    const ssize_t n = ::pread(fd, out.data(), count, offset);
    FUZZ_CHECK(n >= 0);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::uint32_t le32(const std::vector<std::uint8_t> &b)
{
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The recording file and what it must hold: a second file that gets every stored byte at
// its offset, and the ranges both must agree on.
struct Files
{
    int recording = memoryFile("recording");
    int expected = memoryFile("expected");
    std::vector<std::pair<std::int64_t, std::size_t>> ranges;

    void clear()
    {
        FUZZ_CHECK(::ftruncate(recording, 0) == 0 && ::ftruncate(expected, 0) == 0);
        ranges.clear();
    }
    std::int64_t recordingSize() const
    {
        struct stat st
        {
        };
        FUZZ_CHECK(::fstat(recording, &st) == 0);
        return st.st_size;
    }
    void expect(std::int64_t offset, std::span<const std::uint8_t> bytes)
    {
        if (bytes.empty())
            return;
        FUZZ_CHECK(::pwrite(expected, bytes.data(), bytes.size(), offset) ==
                   static_cast<ssize_t>(bytes.size()));
        ranges.emplace_back(offset, bytes.size());
    }
    // A range whose contents are not promised either way: whatever the recording holds.
    void accept(std::int64_t offset, std::size_t count)
    {
        expect(offset, readAt(recording, offset, count));
    }
    void check() const
    {
        for (const auto &[offset, count] : ranges)
            FUZZ_CHECK(readAt(recording, offset, count) == readAt(expected, offset, count));
    }
};

void put(WavFile &file, std::int32_t &wavPos, const std::vector<std::uint8_t> &bytes, Files &files)
{
    const std::int64_t before = wavPos;
    if (bytes.size() == 1)
        file.putByte(wavPos, bytes[0]);
    else
        file.putBytes(wavPos, bytes);
    const std::int64_t stored =
        before >= kCap ? 0 : std::min<std::int64_t>(kCap - before, std::ssize(bytes));
    FUZZ_CHECK(wavPos == before + stored);

    const std::int64_t offset = before - 1;
    if (offset >= 0)
        files.expect(offset, std::span(bytes).first(static_cast<std::size_t>(stored)));
    else if (offset + stored > 0) // a write starting before the file: nothing promised
        files.accept(0, static_cast<std::size_t>(offset + stored));
}

void writeSizes(WavFile &file, std::int32_t wavPos, Files &files)
{
    file.writeSizes(wavPos);
    const std::int64_t size = files.recordingSize();
    if (size < WavFile::kHeaderBytes)
        return;
    const std::uint32_t riffSize = le32(readAt(files.recording, kRiffSizeOffset, 4));
    const std::uint32_t dataSize = le32(readAt(files.recording, kDataSizeOffset, 4));
    FUZZ_CHECK(dataSize % 2 == 0);
    FUZZ_CHECK(riffSize == dataSize + 36);
    FUZZ_CHECK(WavFile::kHeaderBytes + static_cast<std::int64_t>(dataSize) <= size);
    files.accept(kRiffSizeOffset, 4);
    files.accept(kDataSizeOffset, 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Files files;
    files.clear();
    const std::string path = "/proc/self/fd/" + std::to_string(files.recording);
    std::string error;
    WavFile file;
    FUZZ_CHECK(file.open(path, error));

    Input in(data, size);
    std::int32_t wavPos = 1;
    while (!in.empty()) {
        switch (in.byte() % 6) {
        case 0:
            put(file, wavPos, {in.byte()}, files);
            break;
        case 1: {
            std::vector<std::uint8_t> bytes(in.le(2) % kMaxPut);
            const std::uint8_t seed = in.byte();
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(seed + 31 * i);
            put(file, wavPos, bytes, files);
            break;
        }
        case 2:
            writeSizes(file, wavPos, files);
            break;
        case 3:
            wavPos = static_cast<std::int32_t>(in.le(4));
            break;
        case 4:
            wavPos = static_cast<std::int32_t>(kCap - in.byte());
            break;
        case 5:
            file.close();
            FUZZ_CHECK(file.open(path, error));
            break;
        }
    }
    files.check();
    return 0;
}
