// Cost of the wave engine itself per chunk: storing it in the ring and passing it through a
// play cycle, with a device that finishes every buffer at once.
#include "wave/identity_converter.h"
#include "wave/wave_stream.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace kestrovin;

// An output that finishes each buffer inside write() by setting the done flag at once, so a play
// cycle never waits on a device.
class InstantOutput final : public WaveOutput
{
public:
    MmResult prepareHeader(WaveHeader &h) override
    {
        // The flags are atomic, so each bit is set or cleared without disturbing the others.
        h.dwFlags.fetch_or(kHeaderPrepared);
        return mm::kNoError;
    }
    MmResult write(WaveHeader &h) override
    {
        // Reading the buffer's last byte gives the write an observable use of the data, so the
        // compiler keeps it.
        benchmark::DoNotOptimize(h.lpData[h.dwBufferLength - 1]);
        h.dwFlags.fetch_or(kHeaderDone);
        return mm::kNoError;
    }
    MmResult unprepareHeader(WaveHeader &h) override
    {
        // Only the prepared bit is cleared; the done bit set by write stays.
        h.dwFlags.fetch_and(~kHeaderPrepared);
        return mm::kNoError;
    }
    MmResult reset() override { return mm::kNoError; }
    MmResult close() override { return mm::kNoError; }
};

// Every open succeeds. The converter passes data through unchanged, and lastError reports 0.
class InstantPlatform final : public WavePlatform
{
public:
    MmResult openOutput(const WaveFormat &, std::unique_ptr<WaveOutput> &device) override
    {
        device = std::make_unique<InstantOutput>();
        return mm::kNoError;
    }
    MmResult openConverter(const WaveFormat &, const WaveFormat &,
                           std::unique_ptr<WaveConverter> &converter) override
    {
        converter = std::make_unique<IdentityConverter>();
        return mm::kNoError;
    }
    std::int32_t lastError() const override { return 0; }
};

// Discards every message, so a failure inside the stream shows no dialog during the run.
class NoBox final : public MessageBoxService
{
public:
    void show(const std::string &, const std::string &) override {}
};

// One iteration stores 500 chunks of 1600 bytes, which is 800,000 bytes.
constexpr int kChunks = 500;
constexpr std::size_t kChunkBytes = 1600; // two decoded frames

void BM_StoreAndPlay(benchmark::State &state)
{
    InstantPlatform platform;
    NoBox box;
    WaveStream stream(platform, box, {});
    const std::vector<std::uint8_t> chunk(kChunkBytes, 0x55);
    // Each iteration stores all the chunks for stream 1, marks the stream as playing, and runs one
    // PlayWave cycle over what was stored.
    for (auto _ : state) {
        for (int k = 0; k < kChunks; ++k)
            stream.SaveStreamBuffer(1, chunk);
        stream.Playing = kTrue;
        benchmark::DoNotOptimize(stream.PlayWave(0, 1));
    }
    state.SetItemsProcessed(state.iterations() * kChunks);
    // The byte count is iterations × 500 × 1600, with the size cast to int64 for the
    // multiplication.
    state.SetBytesProcessed(state.iterations() * kChunks * static_cast<std::int64_t>(kChunkBytes));
}
BENCHMARK(BM_StoreAndPlay);

void BM_QueueAddRemove(benchmark::State &state)
{
    InstantPlatform platform;
    NoBox box;
    WaveStream stream(platform, box, {});
    // Each iteration adds every queue place from 1 to kQueuePlaces, then removes them in the same
    // order. Each item counted is one add and remove pair.
    for (auto _ : state) {
        for (std::int16_t s = 1; s <= WaveStream::kQueuePlaces; ++s)
            stream.AddStreamToQueue(s);
        for (std::int16_t s = 1; s <= WaveStream::kQueuePlaces; ++s)
            stream.RemoveStreamFromQueue(s);
    }
    state.SetItemsProcessed(state.iterations() * WaveStream::kQueuePlaces);
}
BENCHMARK(BM_QueueAddRemove);

} // namespace

// No Qt application is needed here, so the standard benchmark main is enough.
BENCHMARK_MAIN();
