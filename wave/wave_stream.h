#pragma once

#include "base/flag.h"
#include "base/message_box.h"
#include "wave/wave_platform.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrovin {

// The wave engine: 32 numbered streams of 16-bit mono PCM chunks at 8000 samples per second,
// each a ring of 501 slots, a play queue of stream numbers, and PlayWave, which plays one
// stream's ring through the output device with two alternating device buffers.
// Single-threaded: every member is called on the owner's (window's) thread. The waits let the
// owner's events run through pumpEvents, so the owner may store chunks and clear Playing while
// PlayWave runs; it must not destroy the object until PlayWave has returned.
class WaveStream
{
public:
    static constexpr int kStreamCount = 32;
    static constexpr int kSlotCount = 501;
    static constexpr int kQueuePlaces = 32;
    // A slot holding this many bytes or fewer is free.
    static constexpr std::size_t kFreeSlotBytes = 2;
    static constexpr char kCaption[] = "KestrovinViewer";

    // pumpEvents lets the owner's pending events run and may wait a few ms for more; it is
    // called between polls of a header flag.
    WaveStream(WavePlatform &platform, MessageBoxService &messageBox,
               std::function<void()> pumpEvents);
    ~WaveStream();
    WaveStream(const WaveStream &) = delete;
    WaveStream &operator=(const WaveStream &) = delete;

    // Plain read/write properties, in their declaration order.
    Flag Recording = kFalse;
    Flag RecDeviceFree = kTrue;
    Flag Playing = kFalse;
    Flag PlayDeviceFree = kTrue;
    std::int32_t waveChunkSize = 0;
    std::int32_t waveCodec = 0;
    float TIMESLICE = 0.0F;

    void InitACMCodec(std::int32_t fmtType, float Time_Slice);
    // The stream number at the head of the play queue, 0 when the queue is empty.
    std::int32_t StreamInQueue() const;
    void RemoveStreamFromQueue(std::int16_t StreamIdx);
    // Polls until (CallBackBit & cbFlag) == cbFlag, or CallBackBit is 2 (prepared, never
    // written) or 0 (never prepared), letting the owner's events run between polls.
    void WaitForCallBack(const std::atomic<std::uint32_t> &CallBackBit, std::uint32_t cbFlag);
    // The same without the exit on 2.
    void WaitForACMCallBack(const std::atomic<std::uint32_t> &CallBackBit, std::uint32_t cbFlag);
    // Plays the ring of stream StreamIdx (1..32) until it runs dry or Playing is False. True
    // when it played to the end and closed the device cleanly. hWND is accepted and unused.
    bool PlayWave(std::uintptr_t hWND, std::int16_t StreamIdx);
    // True, or no value when all 32 places hold other streams.
    std::optional<bool> AddStreamToQueue(std::int16_t StreamIdx);
    // Stores a copy of recBuffer as the stream's next chunk; dropped silently when the ring is
    // full, when StreamIdx is outside 1..32, or when it holds 2 bytes or fewer.
    void SaveStreamBuffer(std::int16_t StreamIdx, std::span<const std::uint8_t> recBuffer);
    // True for rc 0; otherwise shows the error in the message box and returns False.
    // Takes a view so that reporting a success allocates nothing.
    bool AudioErrorHandler(std::int32_t rc, std::string_view fcnName);

    // Drops every chunk of the stream that has not been played. Safe while PlayWave plays that
    // stream: it finds the ring empty at its next refill and winds down.
    void discardStream(std::int16_t StreamIdx);
    // Drops the stream's chunk that would play next and returns its size in bytes (0 when none
    // waits). Safe while PlayWave plays that stream: its next refill takes the chunk after.
    std::size_t dropOldestChunk(std::int16_t StreamIdx);
    // True while a PlayWave call is on the stack; the owner must not destroy the object then.
    bool playWaveRunning() const { return m_playWaveRunning; }

    // Read-only views for tests and diagnostics.
    std::int32_t queuePlace(int place) const { return m_streamQueue.at(place); }
    std::size_t slotBytes(int stream, int slot) const { return slotAt(stream, slot).size(); }
    std::int32_t writeSlot(int stream) const { return m_writeSlot.at(stream - 1); }
    std::int32_t readSlot(int stream) const { return m_readSlot.at(stream - 1); }
    // True when the stream's ring has a chunk waiting to be played.
    bool hasChunk(int stream) const { return slotBytes(stream, readSlot(stream)) > kFreeSlotBytes; }
    // Bytes of the chunks waiting in the stream's ring, in playing order up to a free slot.
    std::size_t queuedBytes(int stream) const;
    // Playbacks whose device would not close; their device and buffers are kept until the
    // object is destroyed.
    std::size_t heldPlaybacks() const { return m_held.size(); }

private:
    struct PlayCall;

    void Class_Initialize();
    void Class_Terminate();
    void SetWaveFormat(WaveFormat &format, std::int32_t fmtType, float Time_Slice) const;
    static void NextSlot(std::int32_t &index);
    bool FillWaveBuffer(WaveHeader &header, std::vector<std::uint8_t> &slot,
                        std::int32_t &readIndex);
    void AllocWaveBuffer(WaveHeader &header, const WaveFormat &format, std::uint32_t size);
    bool FreeWaveBuffer(WaveHeader &header);
    void InitACMHeader(WaveConverter &converter, ConverterHeader &converterHeader,
                       const WaveHeader &header);
    void FreeACMBuffer(ConverterHeader &converterHeader);

    bool releasePath(PlayCall &call);
    bool normalEnd(std::unique_ptr<PlayCall> call);
    std::uint32_t deviceBufferSize(const WaveFormat &format) const;
    void pump();
    std::vector<std::uint8_t> &slotAt(int stream, int slot);
    const std::vector<std::uint8_t> &slotAt(int stream, int slot) const;

    WavePlatform &m_platform;
    MessageBoxService &m_messageBox;
    std::function<void()> m_pumpEvents;

    std::array<std::int32_t, kQueuePlaces + 1> m_streamQueue{}; // place 0 unused
    std::vector<std::vector<std::uint8_t>> m_streamSlots;       // stream-major, 32 x 501
    std::array<std::int32_t, kStreamCount> m_writeSlot{};
    std::array<std::int32_t, kStreamCount> m_readSlot{};

    bool m_playWaveRunning = false;
    std::vector<std::unique_ptr<PlayCall>> m_held;
};

} // namespace kestrovin
