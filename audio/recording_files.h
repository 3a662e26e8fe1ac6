#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>

// Decisions about the recording's files that need no file system: the names under which
// finished recordings are kept, whether a file left by an earlier run holds audio, what its
// header should say, whether a frame still fits into the current file, and how much of a file
// system the recording may take.
namespace kestrovin::recording {

inline constexpr const char *kCurrentName = "Wav8kHz.wav";

// "Wav8kHz-YYYYMMDD-HHMMSS.wav" for the given local time; from the second attempt on the
// name carries "-2", "-3", ... before the extension.
std::string keptName(const std::tm &localTime, int attempt = 1);

// True for a file that can simply be recorded over: empty, or nothing but (a part of) the
// header this viewer writes, whatever its size fields say. Any other content is kept.
// head: the file's first bytes, at most 44; size: the file's length.
bool holdsNoSamples(std::span<const std::uint8_t> head, std::int64_t size);

struct HeaderSizes
{
    std::uint32_t riff = 0;
    std::uint32_t data = 0;
};

// The sizes a recording of `size` bytes should carry when its header (head, the first 44
// bytes) is one of ours and its sizes do not describe the whole samples the file holds, as a
// run that was killed leaves it. None when the header is right already or is not ours.
std::optional<HeaderSizes> completedSizes(std::span<const std::uint8_t> head, std::int64_t size);

// Whether `bytes` more bytes written at wavPos stay below the position cap.
bool frameFits(std::int32_t wavPos, std::size_t bytes, std::int32_t cap);

// A file system's size and the bytes an ordinary user may still write to it.
struct FreeSpace
{
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};

// What the recording leaves free for everything else on its file system: 1 GiB, or 5% of the
// file system where that is less.
std::uint64_t keptFree(std::uint64_t total);

// How many more bytes the recording may write before the file system is down to keptFree,
// less a margin for the blocks it allocates. Unlimited for a file system that reports no size.
std::uint64_t writableBytes(const FreeSpace &space);

// A size for people: "512 bytes", "800 KiB", "12.5 MiB", "1.0 GiB".
std::string describeBytes(std::uint64_t bytes);

} // namespace kestrovin::recording
