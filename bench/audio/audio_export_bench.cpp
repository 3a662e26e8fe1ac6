// Time to export one hour of recorded audio (one part, 28.8 million samples) into each of the
// three formats. The target for Ogg Opus is under 2 s in a release build.
#include "audio/audio_export.h"
#include "audio/wav_file.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

using namespace kestrovin;

namespace {

constexpr int kRate = 8000;
// 3600 s × 8000 = 28,800,000 samples.
constexpr std::int64_t kHourSamples = 3600LL * kRate;

// A folder with one hour-long recording part of speech-like audio: tones drifting in pitch
// and level over noise, in talk spurts of a few seconds.
class HourOfAudio
{
public:
    HourOfAudio()
    {
        // mkdtemp creates the folder and overwrites the XXXXXX in place, so afterwards pattern
        // names it.
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrovin-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        folder = pattern;
        part = (folder / "Wav8kHz.wav").string();
        std::ofstream out(part, std::ios::binary);
        const auto header = WavFile::header();
        // The header goes first, then raw samples one second at a time, two bytes each.
        out.write(reinterpret_cast<const char *>(header.data()), header.size());
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0, 300);
        std::vector<std::int16_t> second(kRate);
        double phase = 0;
        for (std::int64_t s = 0; s < kHourSamples / kRate; ++s) {
            // Four seconds of talk in every seven; the other three hold only noise.
            const bool talking = s % 7 < 4;
            // The pitch wanders between 120 and 240 Hz from one second to the next.
            const double pitch = 180 + 60 * std::sin(static_cast<double>(s) * 0.37);
            for (int i = 0; i < kRate; ++i) {
                // The phase carries over between seconds, so a change of pitch causes no jump in
                // the wave.
                phase += 2 * std::numbers::pi * pitch / kRate;
                const double voice =
                    talking ? 5000 * std::sin(phase) + 2000 * std::sin(3 * phase) : 0;
                second[i] = static_cast<std::int16_t>(std::lround(voice + noise(rng)));
            }
            out.write(reinterpret_cast<const char *>(second.data()),
                      static_cast<std::streamsize>(second.size() * 2));
        }
    }
    // Runs at program exit, since the only instance is a function-local static.
    ~HourOfAudio() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::string part;
};

const HourOfAudio &hour()
{
    // Built on the first call, before the first timed loop, so writing the hour happens once for
    // all three formats and is never timed.
    static const HourOfAudio audio;
    return audio;
}

void exportHour(benchmark::State &state, const char *suffix)
{
    const HourOfAudio &audio = hour();
    const std::string out = (audio.folder / (std::string("export") + suffix)).string();
    // One slice that covers the whole part, from sample 0 to kHourSamples.
    const std::vector<audio_export::Slice> slices{{audio.part, 0, kHourSamples}};
    for (auto _ : state) {
        const std::string error = audio_export::exportSlices(slices, out, {"bench", "", "", ""});
        if (!error.empty())
            state.SkipWithError(error.c_str());
    }
    // Size of the file left by the last export.
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    // Each iteration exports 3600 s of audio, and kIsRate divides by the elapsed time, giving
    // seconds of audio per second of work: 3 × 3600 in 5.4 s reads 2000.
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 3600, benchmark::Counter::kIsRate);
}

} // namespace

// Three fixed iterations each, since a single export already handles a full hour of audio.
BENCHMARK_CAPTURE(exportHour, opus, ".opus")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(exportHour, flac, ".flac")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(exportHour, wav, ".wav")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
