#include "wave/wave_stream.h"

#include "base/pcm_format.h"
#include "wave/audio_error.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace kestrovin {

namespace {

constexpr std::int32_t kDefaultCodec = 1;
constexpr float kDefaultTimeSlice = 0.2F;

constexpr std::int32_t kLastSlot = WaveStream::kSlotCount - 1;

// Upper bound for one device buffer (a minute of audio), so that an absurd time slice cannot
// ask for an absurd allocation.
constexpr double kMaxDeviceBufferBytes = 60.0 * pcm::kByteRate;

// Rounds to the nearest integer, halves to even (the default floating-point rounding mode),
// clamped into [0, limit] so that the conversion is always defined.
double roundedBytes(float timeSlice, std::uint32_t bytesPerSec, double limit)
{
    const double bytes = std::nearbyint(static_cast<double>(timeSlice) * bytesPerSec);
    if (!(bytes > 0.0)) // also catches NaN
        return 0.0;
    return std::min(bytes, limit);
}

// Marks a scope in which PlayWave runs, so that a nested call is refused.
class RunningScope
{
public:
    explicit RunningScope(bool &running) : m_running(running) { m_running = true; }
    ~RunningScope() { m_running = false; }
    RunningScope(const RunningScope &) = delete;
    RunningScope &operator=(const RunningScope &) = delete;

private:
    bool &m_running;
};

} // namespace

// Everything one PlayWave call acquires. The device is declared last so that it is destroyed
// first: its destructor stops it before the buffers it might still read are freed.
struct WaveStream::PlayCall
{
    WaveFormat deviceFormat;
    WaveFormat destinationFormat;
    WaveHeader first;
    WaveHeader second;
    ConverterHeader firstConverterHeader;
    ConverterHeader secondConverterHeader;
    ClosedConverter noConverter;
    std::unique_ptr<WaveConverter> converter;
    std::unique_ptr<WaveOutput> device;

    // Calls on a converter that failed to open fail as calls on an unset handle do.
    WaveConverter &activeConverter() { return converter ? *converter : noConverter; }
};

WaveStream::WaveStream(WavePlatform &platform, MessageBoxService &messageBox,
                       std::function<void()> pumpEvents)
    : m_platform(platform), m_messageBox(messageBox), m_pumpEvents(std::move(pumpEvents)),
      m_streamSlots(static_cast<std::size_t>(kStreamCount) * kSlotCount)
{
    Class_Initialize();
}

WaveStream::~WaveStream()
{
    // Destroying the engine from inside one of its own waits would pull the stack from under
    // PlayWave; the owner defers the release until PlayWave has returned.
    assert(!m_playWaveRunning);
    Class_Terminate();
}

void WaveStream::Class_Initialize()
{
    RecDeviceFree = kTrue;
    PlayDeviceFree = kTrue;
    Recording = kFalse;
    Playing = kFalse;
    InitACMCodec(kDefaultCodec, kDefaultTimeSlice);
}

void WaveStream::Class_Terminate()
{
    Recording = kFalse;
    Playing = kFalse;
    RecDeviceFree = kFalse;
    PlayDeviceFree = kFalse;
}

void WaveStream::SetWaveFormat(WaveFormat &format, std::int32_t fmtType, float Time_Slice) const
{
    (void)fmtType; // the format is always PCM, whatever codec the owner asked for
    (void)Time_Slice;
    format.wFormatTag = kFormatPcm;
    format.nChannels = pcm::kChannels;
    format.nSamplesPerSec = pcm::kSampleRate;
    format.nBlockAlign = pcm::kBlockAlign;
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    format.wBitsPerSample = pcm::kBitsPerSample;
    format.cbSize = 0;
}

void WaveStream::InitACMCodec(std::int32_t fmtType, float Time_Slice)
{
    waveCodec = fmtType;
    TIMESLICE = Time_Slice;
    WaveFormat format;
    SetWaveFormat(format, waveCodec, TIMESLICE);
    waveChunkSize = static_cast<std::int32_t>(
        roundedBytes(TIMESLICE, format.nAvgBytesPerSec, std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t WaveStream::deviceBufferSize(const WaveFormat &format) const
{
    return static_cast<std::uint32_t>(
        roundedBytes(TIMESLICE, format.nAvgBytesPerSec, kMaxDeviceBufferBytes));
}

void WaveStream::NextSlot(std::int32_t &index)
{
    if (index >= kLastSlot)
        index = 0;
    else
        ++index;
}

std::vector<std::uint8_t> &WaveStream::slotAt(int stream, int slot)
{
    return m_streamSlots.at(static_cast<std::size_t>(stream - 1) * kSlotCount +
                            static_cast<std::size_t>(slot));
}

const std::vector<std::uint8_t> &WaveStream::slotAt(int stream, int slot) const
{
    return m_streamSlots.at(static_cast<std::size_t>(stream - 1) * kSlotCount +
                            static_cast<std::size_t>(slot));
}

void WaveStream::SaveStreamBuffer(std::int16_t StreamIdx, std::span<const std::uint8_t> recBuffer)
{
    if (StreamIdx < 1 || StreamIdx > kStreamCount)
        return;
    // A chunk this short could not be told from a free slot: stored, it would stop the reader
    // there while later chunks wait behind it.
    if (recBuffer.size() <= kFreeSlotBytes)
        return;
    std::int32_t &writeIndex = m_writeSlot[StreamIdx - 1];
    auto &slot = slotAt(StreamIdx, writeIndex);
    if (slot.size() > kFreeSlotBytes)
        return; // ring full: the chunk is dropped
    slot.assign(recBuffer.begin(), recBuffer.end());
    NextSlot(writeIndex);
}

void WaveStream::discardStream(std::int16_t StreamIdx)
{
    if (StreamIdx < 1 || StreamIdx > kStreamCount)
        return;
    for (int slot = 0; slot < kSlotCount; ++slot)
        std::vector<std::uint8_t>().swap(slotAt(StreamIdx, slot));
    m_readSlot[StreamIdx - 1] = m_writeSlot[StreamIdx - 1];
}

std::size_t WaveStream::dropOldestChunk(std::int16_t StreamIdx)
{
    if (StreamIdx < 1 || StreamIdx > kStreamCount)
        return 0;
    std::int32_t &readIndex = m_readSlot[StreamIdx - 1];
    auto &slot = slotAt(StreamIdx, readIndex);
    if (slot.size() <= kFreeSlotBytes)
        return 0;
    const std::size_t bytes = slot.size();
    std::vector<std::uint8_t>().swap(slot);
    NextSlot(readIndex);
    return bytes;
}

std::size_t WaveStream::queuedBytes(int stream) const
{
    std::size_t bytes = 0;
    std::int32_t slot = readSlot(stream);
    for (int count = 0; count < kSlotCount && slotBytes(stream, slot) > kFreeSlotBytes; ++count) {
        bytes += slotBytes(stream, slot);
        NextSlot(slot);
    }
    return bytes;
}

bool WaveStream::FillWaveBuffer(WaveHeader &header, std::vector<std::uint8_t> &slot,
                                std::int32_t &readIndex)
{
    if (slot.size() <= kFreeSlotBytes)
        return false;
    // A chunk longer than the device buffer is cut to the buffer: its tail is not played.
    const std::size_t bytes = std::min<std::size_t>(slot.size(), header.blockSize);
    if (bytes > 0)
        std::memcpy(header.lpData, slot.data(), bytes);
    header.dwBufferLength = static_cast<std::uint32_t>(bytes);
    std::vector<std::uint8_t>().swap(slot); // a consumed slot gives its memory back at once
    NextSlot(readIndex);
    return true;
}

std::int32_t WaveStream::StreamInQueue() const
{
    return m_streamQueue[1];
}

std::optional<bool> WaveStream::AddStreamToQueue(std::int16_t StreamIdx)
{
    for (int place = 1; place <= kQueuePlaces; ++place) {
        if (m_streamQueue[place] == StreamIdx)
            return true;
        if (m_streamQueue[place] == 0) {
            m_streamQueue[place] = StreamIdx;
            return true;
        }
    }
    return std::nullopt;
}

void WaveStream::RemoveStreamFromQueue(std::int16_t StreamIdx)
{
    for (int i = 1; i <= kQueuePlaces; ++i) {
        if (m_streamQueue[i] == StreamIdx) {
            m_streamQueue[i] = 0;
        } else if (i > 1 && m_streamQueue[i - 1] == 0) {
            if (m_streamQueue[i] == 0)
                return;
            m_streamQueue[i - 1] = m_streamQueue[i];
            m_streamQueue[i] = 0;
        }
    }
}

void WaveStream::pump()
{
    if (m_pumpEvents)
        m_pumpEvents();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void WaveStream::WaitForCallBack(const std::atomic<std::uint32_t> &CallBackBit,
                                 std::uint32_t cbFlag)
{
    for (;;) {
        const std::uint32_t bits = CallBackBit.load(std::memory_order_acquire);
        if ((bits & cbFlag) == cbFlag || bits == kHeaderPrepared || bits == 0)
            return;
        pump();
    }
}

void WaveStream::WaitForACMCallBack(const std::atomic<std::uint32_t> &CallBackBit,
                                    std::uint32_t cbFlag)
{
    for (;;) {
        const std::uint32_t bits = CallBackBit.load(std::memory_order_acquire);
        if ((bits & cbFlag) == cbFlag || bits == 0)
            return;
        pump();
    }
}

bool WaveStream::AudioErrorHandler(std::int32_t rc, std::string_view fcnName)
{
    if (rc == mm::kNoError)
        return true;
    m_messageBox.show(formatAudioError(rc, fcnName, m_platform.lastError()), kCaption);
    return false;
}

void WaveStream::AllocWaveBuffer(WaveHeader &header, const WaveFormat &format, std::uint32_t size)
{
    (void)format;
    header.block = std::make_unique<std::uint8_t[]>(size); // zero-filled
    header.blockSize = size;
    header.lpData = header.block.get();
    header.dwBufferLength = size;
    header.dwFlags.store(0);
}

bool WaveStream::FreeWaveBuffer(WaveHeader &header)
{
    header.lpData = nullptr;
    header.block.reset();
    header.blockSize = 0;
    return true;
}

void WaveStream::InitACMHeader(WaveConverter &converter, ConverterHeader &converterHeader,
                               const WaveHeader &header)
{
    converterHeader.fdwStatus.store(0);
    converterHeader.pbSrc = header.lpData;
    converterHeader.cbSrcLength = header.dwBufferLength;
    converterHeader.cbSrcLengthUsed = 0;
    converterHeader.cbDstLengthUsed = 0;
    std::uint32_t destinationBytes = 0;
    AudioErrorHandler(converter.size(converterHeader.cbSrcLength, destinationBytes),
                      "acmStreamSize");
    converterHeader.cbDstLength = destinationBytes;
    converterHeader.dstBlock = std::make_unique<std::uint8_t[]>(destinationBytes);
    converterHeader.pbDst = converterHeader.dstBlock.get();
}

void WaveStream::FreeACMBuffer(ConverterHeader &converterHeader)
{
    converterHeader.pbDst = nullptr;
    converterHeader.dstBlock.reset();
}

bool WaveStream::PlayWave(std::uintptr_t hWND, std::int16_t StreamIdx)
{
    (void)hWND; // completion is seen through the header flags, not through the window
    if (StreamIdx < 1 || StreamIdx > kStreamCount || m_playWaveRunning)
        return false;
    RunningScope running(m_playWaveRunning);

    auto call = std::make_unique<PlayCall>();
    WaveHeader &first = call->first;
    WaveHeader &second = call->second;
    std::int32_t &readIndex = m_readSlot[StreamIdx - 1];

    SetWaveFormat(call->deviceFormat, waveCodec, TIMESLICE);
    if (!AudioErrorHandler(m_platform.openOutput(call->deviceFormat, call->device), "waveOutOpen"))
        return false;
    PlayDeviceFree = kFalse;
    WaveOutput &device = *call->device;

    const std::uint32_t bufferSize = deviceBufferSize(call->deviceFormat);
    AllocWaveBuffer(first, call->deviceFormat, bufferSize);
    AllocWaveBuffer(second, call->deviceFormat, bufferSize);
    if (!AudioErrorHandler(device.prepareHeader(first), "waveOutPrepareHeader"))
        return releasePath(*call);
    if (!AudioErrorHandler(device.prepareHeader(second), "waveOutPrepareHeader"))
        return releasePath(*call);
    if (!FillWaveBuffer(first, slotAt(StreamIdx, readIndex), readIndex))
        return releasePath(*call);
    WaitForCallBack(first.dwFlags, kHeaderPrepared);
    WaitForCallBack(second.dwFlags, kHeaderPrepared);

    SetWaveFormat(call->destinationFormat, waveCodec, TIMESLICE);
    AudioErrorHandler(
        m_platform.openConverter(call->deviceFormat, call->destinationFormat, call->converter),
        "acmStreamOpen");
    WaveConverter &converter = call->activeConverter();
    InitACMHeader(converter, call->secondConverterHeader, second);
    InitACMHeader(converter, call->firstConverterHeader, first);
    AudioErrorHandler(converter.prepareHeader(call->secondConverterHeader),
                      "acmStreamPrepareHeader");
    AudioErrorHandler(converter.prepareHeader(call->firstConverterHeader),
                      "acmStreamPrepareHeader_x");
    WaitForACMCallBack(call->firstConverterHeader.fdwStatus, kConverterHeaderPrepared);
    WaitForACMCallBack(call->secondConverterHeader.fdwStatus, kConverterHeaderPrepared);
    if (!AudioErrorHandler(device.write(first), "waveOutWrite_x"))
        return releasePath(*call);

    // One buffer plays while the other is refilled; Playing is looked at after each pair.
    for (;;) {
        if (!FillWaveBuffer(second, slotAt(StreamIdx, readIndex), readIndex))
            break;
        if (!AudioErrorHandler(converter.convert(call->secondConverterHeader, kConvertBlockAlign),
                               "acmStreamConvert"))
            return releasePath(*call);
        if (!AudioErrorHandler(device.write(second), "waveOutWrite"))
            return releasePath(*call);
        WaitForCallBack(first.dwFlags, kHeaderDone);
        if (!FillWaveBuffer(first, slotAt(StreamIdx, readIndex), readIndex))
            break;
        if (!AudioErrorHandler(converter.convert(call->firstConverterHeader, kConvertBlockAlign),
                               "acmStreamConvert_x"))
            return releasePath(*call);
        if (!AudioErrorHandler(device.write(first), "waveOutWrite_x"))
            return releasePath(*call);
        WaitForCallBack(second.dwFlags, kHeaderDone);
        if (Playing == kFalse)
            break;
    }
    return normalEnd(std::move(call));
}

bool WaveStream::normalEnd(std::unique_ptr<PlayCall> call)
{
    WaveConverter &converter = call->activeConverter();
    AudioErrorHandler(converter.unprepareHeader(call->firstConverterHeader),
                      "acmStreamUnprepareHeader_x");
    AudioErrorHandler(converter.unprepareHeader(call->secondConverterHeader),
                      "acmStreamUnprepareHeader");
    FreeACMBuffer(call->secondConverterHeader);
    FreeACMBuffer(call->firstConverterHeader);
    AudioErrorHandler(converter.close(), "acmStreamClose");
    call->converter.reset();

    // The device plays out what it holds before it is closed.
    WaveOutput &device = *call->device;
    WaitForCallBack(call->second.dwFlags, kHeaderDone);
    device.unprepareHeader(call->second);
    WaitForCallBack(call->first.dwFlags, kHeaderDone);
    device.unprepareHeader(call->first);
    if (!AudioErrorHandler(device.close(), "waveOutClose")) {
        // The device is kept, and with it the buffers; PlayDeviceFree stays False.
        m_held.push_back(std::move(call));
        return false;
    }
    call->device.reset();
    FreeWaveBuffer(call->second);
    FreeWaveBuffer(call->first);
    PlayDeviceFree = kTrue;
    return true;
}

bool WaveStream::releasePath(PlayCall &call)
{
    WaveConverter &converter = call.activeConverter();
    converter.unprepareHeader(call.secondConverterHeader);
    converter.unprepareHeader(call.firstConverterHeader);
    FreeACMBuffer(call.secondConverterHeader);
    FreeACMBuffer(call.firstConverterHeader);
    converter.close();
    call.converter.reset();

    // A buffer may still be queued on the device after a failure in the loop: stop the
    // device and see both buffers let go before they are freed.
    WaveOutput &device = *call.device;
    device.reset();
    WaitForCallBack(call.second.dwFlags, kHeaderDone);
    WaitForCallBack(call.first.dwFlags, kHeaderDone);
    device.unprepareHeader(call.second);
    device.unprepareHeader(call.first);
    device.close();
    call.device.reset(); // stops the device even where close failed
    FreeWaveBuffer(call.second);
    FreeWaveBuffer(call.first);
    PlayDeviceFree = kTrue;
    return false;
}

} // namespace kestrovin
