/*
 * Pure decisions over a recording's names, header bytes and sizes. Header checks compare against
 * WavFile::header() byte by byte but skip the two 32-bit size fields, which lag behind a part
 * being written. completedSizes derives what those fields should hold from the file's length.
 * keptFree and writableBytes turn a file system's size into the bytes the recording may still use.
 */
#include "audio/recording_files.h"

#include "audio/wav_file.h"
#include "base/pcm_format.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

namespace kestrovin::recording {
namespace {

constexpr std::size_t kRiffSizeAt = 4;
constexpr std::size_t kDataSizeAt = 40;
constexpr std::uint32_t kRiffSizeExtra = 36;
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kGiB = kKiB * kKiB * kKiB;
constexpr std::uint64_t kKeptFreeCeiling = kGiB;
constexpr std::uint64_t kKeptFreePercent = 5;
// Writes between two looks at the free space allocate whole blocks, and a frame written after
// a gap starts a block of its own: room for that on file systems with blocks up to 64 KiB.
constexpr std::uint64_t kAllocationMargin = 64 * kKiB;

// True for the four bytes of the RIFF size (4 to 7) and of the data size (40 to 43).
bool isSizeField(std::size_t at)
{
    return (at >= kRiffSizeAt && at < kRiffSizeAt + 4) ||
           (at >= kDataSizeAt && at < kDataSizeAt + 4);
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The header this viewer writes, but for the two sizes.
bool isOurHeaderPrefix(std::span<const std::uint8_t> head)
{
    const auto ours = WavFile::header();
    // A head longer than ours cannot be a prefix; a shorter head, even an empty one, is compared
    // only as far as it goes.
    if (head.size() > ours.size())
        return false;
    for (std::size_t at = 0; at < head.size(); ++at)
        if (!isSizeField(at) && head[at] != ours[at])
            return false;
    return true;
}

} // namespace

std::string keptName(const std::tm &localTime, int attempt)
{
    char name[64];
    const int n = std::snprintf(name, sizeof name, "Wav8kHz-%04d%02d%02d-%02d%02d%02d",
                                localTime.tm_year + 1900, localTime.tm_mon + 1, localTime.tm_mday,
                                localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    // A failed snprintf returns a negative n, which leaves the stem empty instead of giving the
    // string a negative length.
    std::string text(name, static_cast<std::size_t>(std::max(n, 0)));
    if (attempt > 1) {
        std::snprintf(name, sizeof name, "-%d", attempt);
        text += name;
    }
    text += ".wav";
    return text;
}

bool holdsNoSamples(std::span<const std::uint8_t> head, std::int64_t size)
{
    // An empty file, or a negative length, can always be recorded over.
    if (size <= 0)
        return true;
    // A file longer than the header holds samples, and a head shorter than the file was not read
    // whole, so either is kept.
    if (size > WavFile::kHeaderBytes || static_cast<std::int64_t>(head.size()) != size)
        return false;
    return isOurHeaderPrefix(head);
}

std::optional<HeaderSizes> completedSizes(std::span<const std::uint8_t> head, std::int64_t size)
{
    if (head.size() < static_cast<std::size_t>(WavFile::kHeaderBytes) ||
        !isOurHeaderPrefix(head.first(WavFile::kHeaderBytes)) || size < WavFile::kHeaderBytes)
        return std::nullopt;
    std::int64_t data = size - WavFile::kHeaderBytes;
    // The clamp keeps data + 36 within 32 bits, and the rounding drops a trailing partial block
    // that a killed run may leave; e.g. a 1045-byte file gives 1001 data bytes before rounding.
    data = std::min<std::int64_t>(data, std::numeric_limits<std::uint32_t>::max() - kRiffSizeExtra);
    data -= data % pcm::kBlockAlign;
    const HeaderSizes sizes{static_cast<std::uint32_t>(data + kRiffSizeExtra),
                            static_cast<std::uint32_t>(data)};
    // Fields that already match need no rewrite, so the file and its time stay untouched.
    if (le32(head, kRiffSizeAt) == sizes.riff && le32(head, kDataSizeAt) == sizes.data)
        return std::nullopt;
    return sizes;
}

bool frameFits(std::int32_t wavPos, std::size_t bytes, std::int32_t cap)
{
    // Widened to 64 bits so the sum cannot overflow; e.g. wavPos 1000 with 320 bytes fits a cap of
    // 1320 exactly, and one byte more does not.
    return static_cast<std::int64_t>(wavPos) + static_cast<std::int64_t>(bytes) <= cap;
}

std::uint64_t keptFree(std::uint64_t total)
{
    // Splitting total into hundreds and a remainder takes 5% without overflowing total * 5; e.g.
    // 10 GiB gives 512 MiB, while 100 GiB gives 5 GiB, which is capped at 1 GiB.
    return std::min(kKeptFreeCeiling,
                    total / 100 * kKeptFreePercent + total % 100 * kKeptFreePercent / 100);
}

std::uint64_t writableBytes(const FreeSpace &space)
{
    if (space.total == 0)
        return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t floor = keptFree(space.total) + kAllocationMargin;
    // At or below the floor the recording may write nothing.
    return space.available > floor ? space.available - floor : 0;
}

std::string describeBytes(std::uint64_t bytes)
{
    static constexpr const char *kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    // Below 1 KiB the count is exact; KiB is shown without a decimal and larger units with one,
    // e.g. 819200 gives "800 KiB" and 13107200 gives "12.5 MiB". Anything larger stays in TiB.
    if (bytes < kKiB)
        return std::to_string(bytes) + " bytes";
    double value = static_cast<double>(bytes) / kKiB;
    std::size_t unit = 0;
    while (value >= kKiB && unit + 1 < std::size(kUnits)) {
        value /= kKiB;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

} // namespace kestrovin::recording
