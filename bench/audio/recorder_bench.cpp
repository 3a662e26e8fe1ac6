// What recording one decoded frame costs: the positioned write, the header's sizes, and the
// look at the file system's free space (once a second of audio), against the same recorder
// told nothing of the free space.
#include "audio/recorder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

using kestrovin::Recorder;
using kestrovin::WavFile;

namespace {

constexpr int kFrames = 20000; // 16 MB of audio, about 17 minutes at the live rate

void recordFrames(benchmark::State &state, Recorder::FreeSpaceQuery freeSpace)
{
    std::string folder = (std::filesystem::temp_directory_path() / "kestrovin-bench-XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        Recorder recorder(
            {}, [] { return std::time(nullptr); }, std::move(freeSpace));
        std::string error;
        if (!recorder.open(folder, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::int32_t wavPos = 1;
        for (std::uint8_t b : WavFile::header())
            recorder.putByte(wavPos, b);
        std::array<std::uint8_t, 800> frame{};
        for (auto _ : state) {
            frame[0] = static_cast<std::uint8_t>(wavPos);
            recorder.putFrame(wavPos, frame);
        }
        recorder.finish(wavPos);
    }
    std::filesystem::remove_all(folder);
}

void BM_RecordFrame(benchmark::State &state)
{
    recordFrames(state, &Recorder::fileSystemSpace);
}
BENCHMARK(BM_RecordFrame)->Iterations(kFrames);

void BM_RecordFrameFreeSpaceUnknown(benchmark::State &state)
{
    recordFrames(state, [](int) { return std::nullopt; });
}
BENCHMARK(BM_RecordFrameFreeSpaceUnknown)->Iterations(kFrames);

} // namespace

BENCHMARK_MAIN();
