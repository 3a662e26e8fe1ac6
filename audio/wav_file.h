#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kestrovin {

// The recording file: RIFF/WAVE, 16-bit mono PCM at 8000 samples per second.
// Positions are 1-based, as in the viewer's WavPos; file offset = WavPos - 1.
// Writes go straight to the OS (positioned writes, no user-space buffer), so a frame is in
// the kernel once putBytes returns. Not thread-safe; the window's thread owns it.
class WavFile
{
public:
    static constexpr std::int32_t kPositionCap = 134217727; // 2^27 - 1: WavPos stops here
    static constexpr std::int32_t kHeaderBytes = 44;
    static constexpr std::int32_t kFirstSamplePos = kHeaderBytes + 1;

    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile &) = delete;
    WavFile &operator=(const WavFile &) = delete;

    // The 44 header bytes with both sizes 0.
    static std::array<std::uint8_t, kHeaderBytes> header();

    // Opens (creating, never truncating) for reading and writing. On failure returns false
    // and sets error to the system's reason (strerror text).
    bool open(const std::string &path, std::string &error);
    // Takes over a descriptor opened for reading and writing (and whatever lock it holds).
    void adopt(int fd);
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // The position WavPos stops at; kPositionCap unless a test wants a small file.
    void setPositionCap(std::int32_t cap) { m_cap = cap; }
    std::int32_t positionCap() const { return m_cap; }

    // Writes b at wavPos if wavPos is below the cap, then advances wavPos. A failed write is
    // still skipped over: wavPos advances, and writeSizes counts only what the file holds.
    // Returns false when the write failed; lastError() then gives the system's reason.
    // Without an open file only wavPos advances.
    bool putByte(std::int32_t &wavPos, std::uint8_t b);

    // Same effect as putByte for each byte in order, in one positioned write.
    bool putBytes(std::int32_t &wavPos, std::span<const std::uint8_t> bytes);
    int lastError() const { return m_lastError; }

    // Advances wavPos as putBytes would for `count` bytes, without writing them.
    void skip(std::int32_t &wavPos, std::size_t count) const;

    // Whether the file holds at least a whole header's worth of bytes.
    bool holdsHeader() const { return m_fileEnd >= kHeaderBytes; }

    // Writes the RIFF size (36 + D) and data size (D) for D = wavPos - 45, capped at the
    // sample bytes the file really holds, rounded down to whole samples. Cheap enough to call
    // after every frame, which keeps the header valid if the process dies. Does nothing
    // without an open file or while the file holds less than a whole header.
    void writeSizes(std::int32_t wavPos);

    void close();

private:
    // Writes at a 0-based offset, retrying interrupted and partial writes; returns the bytes
    // written and grows m_fileEnd by them.
    std::int64_t writeAt(std::int64_t offset, const std::uint8_t *data, std::size_t size);

    int m_fd = -1;
    std::int32_t m_cap = kPositionCap;
    int m_lastError = 0;
    std::int64_t m_fileEnd = 0; // bytes the file holds: its size at open, grown by our writes
};

} // namespace kestrovin
