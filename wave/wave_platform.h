#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// The sound services the wave engine plays through: an output device that plays PCM buffers
// in the order they are written, and a format converter stream. Both report through numbered
// result codes (0 is success) and through header flags that the service updates by itself.
namespace kestrovin {

using MmResult = std::int32_t;

// Result codes of the device and converter calls. The numbering is the one the wave engine's
// error messages are keyed by.
namespace mm {
inline constexpr MmResult kNoError = 0;
inline constexpr MmResult kError = 1;
inline constexpr MmResult kBadDeviceId = 2;
inline constexpr MmResult kNotEnabled = 3;
inline constexpr MmResult kAllocated = 4;
inline constexpr MmResult kInvalidHandle = 5;
inline constexpr MmResult kNoDriver = 6;
inline constexpr MmResult kNoMemory = 7;
inline constexpr MmResult kNotSupported = 8;
inline constexpr MmResult kBadErrorNumber = 9;
inline constexpr MmResult kInvalidFlag = 10;
inline constexpr MmResult kInvalidParameter = 11;
inline constexpr MmResult kBadFormat = 32;
inline constexpr MmResult kStillPlaying = 33;
inline constexpr MmResult kUnprepared = 34;
inline constexpr MmResult kSync = 35;
inline constexpr MmResult kConverterNotPossible = 512;
inline constexpr MmResult kConverterBusy = 513;
inline constexpr MmResult kConverterUnprepared = 514;
inline constexpr MmResult kConverterCanceled = 515;
} // namespace mm

// Bits of WaveHeader::dwFlags.
inline constexpr std::uint32_t kHeaderDone = 0x01;     // the device no longer needs the buffer
inline constexpr std::uint32_t kHeaderPrepared = 0x02; // set by prepare, cleared by unprepare
inline constexpr std::uint32_t kHeaderInQueue = 0x10;  // written and not yet done

// Bit of ConverterHeader::fdwStatus.
inline constexpr std::uint32_t kConverterHeaderPrepared = 0x20000;

inline constexpr std::uint16_t kFormatPcm = 1;

struct WaveFormat
{
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

// One buffer handed to the output device. The owner fills lpData/dwBufferLength; the device
// reads lpData in place until it sets kHeaderDone, and updates dwFlags from its own thread.
struct WaveHeader
{
    std::uint8_t *lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::atomic<std::uint32_t> dwFlags{0};
    // The zero-filled memory block behind lpData and its size; owned by the header.
    std::unique_ptr<std::uint8_t[]> block;
    std::uint32_t blockSize = 0;
};

// One conversion job: cbSrcLength bytes at pbSrc become at most cbDstLength bytes at pbDst.
struct ConverterHeader
{
    std::atomic<std::uint32_t> fdwStatus{0};
    const std::uint8_t *pbSrc = nullptr;
    std::uint32_t cbSrcLength = 0;
    std::uint32_t cbSrcLengthUsed = 0;
    std::uint8_t *pbDst = nullptr;
    std::uint32_t cbDstLength = 0;
    std::uint32_t cbDstLengthUsed = 0;
    std::unique_ptr<std::uint8_t[]> dstBlock; // the block behind pbDst
};

class WaveOutput
{
public:
    virtual ~WaveOutput() = default;
    virtual MmResult prepareHeader(WaveHeader &header) = 0;
    // Queues the prepared header; the device plays the buffers in the order written.
    virtual MmResult write(WaveHeader &header) = 0;
    virtual MmResult unprepareHeader(WaveHeader &header) = 0;
    // Stops playback and marks every written header done before returning.
    virtual MmResult reset() = 0;
    // Fails with kStillPlaying while a written header is not done. After a failed close the
    // object may still be destroyed; its destructor stops the device safely.
    virtual MmResult close() = 0;
};

// Flag for WaveConverter::convert: convert whole blocks only.
inline constexpr std::uint32_t kConvertBlockAlign = 0x04;

class WaveConverter
{
public:
    virtual ~WaveConverter() = default;
    // Destination bytes needed for sourceBytes of source.
    virtual MmResult size(std::uint32_t sourceBytes, std::uint32_t &destinationBytes) = 0;
    virtual MmResult prepareHeader(ConverterHeader &header) = 0;
    virtual MmResult convert(ConverterHeader &header, std::uint32_t flags) = 0;
    virtual MmResult unprepareHeader(ConverterHeader &header) = 0;
    virtual MmResult close() = 0;
};

// Entry point to the services. Not thread-safe: one thread (the window's) makes all calls.
class WavePlatform
{
public:
    virtual ~WavePlatform() = default;
    // Opens the system's default output device for the format. On failure device stays empty.
    virtual MmResult openOutput(const WaveFormat &format, std::unique_ptr<WaveOutput> &device) = 0;
    virtual MmResult openConverter(const WaveFormat &source, const WaveFormat &destination,
                                   std::unique_ptr<WaveConverter> &converter) = 0;
    // The system error (errno) of the most recent call into the platform, 0 when it had none.
    virtual std::int32_t lastError() const = 0;
};

// Stands in for a converter that could not be opened: every call fails with kInvalidHandle,
// as calls on a handle that was never filled in do.
class ClosedConverter final : public WaveConverter
{
public:
    MmResult size(std::uint32_t, std::uint32_t &) override { return mm::kInvalidHandle; }
    MmResult prepareHeader(ConverterHeader &) override { return mm::kInvalidHandle; }
    MmResult convert(ConverterHeader &, std::uint32_t) override { return mm::kInvalidHandle; }
    MmResult unprepareHeader(ConverterHeader &) override { return mm::kInvalidHandle; }
    MmResult close() override { return mm::kInvalidHandle; }
};

// The real services: ALSA's "default" PCM for output, an identity copy for conversion.
std::unique_ptr<WavePlatform> makeSystemWavePlatform();

} // namespace kestrovin
