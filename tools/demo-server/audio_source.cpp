/*
 * Produces the demo server's audio as 16-bit samples at kAudioRate, either as a generated loop of
 * short tunes and chords or as a WAV file turned into a loop. ToneSequence computes every sample
 * from its index alone, so reading only advances a counter, while WavLoop replays a stored buffer
 * from where the last read stopped. loadWavLoop walks the RIFF chunks, checks the format, mixes
 * the channels down to mono at half level and resamples them by linear interpolation.
 * loadWavLoopFromFile reads a whole file of at most 256 MiB into memory, passes it to loadWavLoop
 * and puts the path in front of any error.
 */
#include "tools/demo-server/audio_source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace kestrovin::demo {
namespace {

// Note frequencies in Hz; 0 is a rest.
constexpr double C4 = 261.63, D4 = 293.66, E4 = 329.63, F4 = 349.23, G4 = 392.00, A4 = 440.00,
                 B4 = 493.88, C5 = 523.25, D5 = 587.33, E5 = 659.26;

constexpr int kNoteSamples = 2000;  // 0.2 s
constexpr int kChordSamples = 8000; // 0.8 s, then 0.2 s of rest
constexpr int kNotesPerBar = 8;
// Both ends of every note and chord fade over these samples.
constexpr int kFadeSamples = 150; // 15 ms raised-cosine edges
constexpr double kNoteAmplitude = 6000;
constexpr double kChordToneAmplitude = 2400;

// One row per bar, eight notes each; the chord of the same row follows the tune.
constexpr std::array<std::array<double, kNotesPerBar>, 4> kTunes{{
    {C4, D4, E4, G4, A4, G4, E4, D4},
    {E4, G4, A4, C5, D5, C5, A4, G4},
    {G4, A4, C5, D5, E5, D5, C5, A4},
    {A4, G4, E4, D4, C4, D4, E4, G4},
}};
constexpr std::array<std::array<double, 3>, 4> kChords{{
    {C4, E4, G4}, // C major
    {F4, A4, C5}, // F major
    {G4, B4, D5}, // G major
    {A4, C5, E5}, // A minor
}};

// Gain from the distance to the nearer end, rising as a raised cosine: 0 at either end, 0.5 at 75
// samples in, and 1 from 150 on, so every sound starts and ends silent.
double envelope(int position, int length)
{
    const int edge = std::min(position, length - 1 - position);
    if (edge >= kFadeSamples)
        return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * edge / kFadeSamples);
}

double tone(double frequency, std::int64_t index)
{
    // The phase runs from the start of the tone, so every tone begins at zero.
    return std::sin(2 * std::numbers::pi * frequency * static_cast<double>(index) / kAudioRate);
}

std::int16_t clampSample(double value)
{
    return static_cast<std::int16_t>(std::clamp(std::lround(value), static_cast<long>(kSampleMin),
                                                static_cast<long>(kSampleMax)));
}

// The top byte is cast to unsigned before its shift, so it never lands in the sign bit of an int.
std::uint32_t le32(const std::uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kMaxWavBytes = 256u << 20;

} // namespace

// Works for any index: the double modulo folds negatives into the cycle, so -1 becomes
// kCycleSamples - 1. A bar begins with its tune of 8 × 2000 samples, where inBar 4100 is note 2 at
// position 100. The chord follows for kChordSamples, and silence fills the rest of the bar.
std::int16_t ToneSequence::sampleAt(std::int64_t index)
{
    const std::int64_t inCycle = ((index % kCycleSamples) + kCycleSamples) % kCycleSamples;
    const int bar = static_cast<int>(inCycle / kBarSamples);
    const int inBar = static_cast<int>(inCycle % kBarSamples);
    const int tuneSamples = kNotesPerBar * kNoteSamples;
    if (inBar < tuneSamples) {
        const int position = inBar % kNoteSamples;
        const double f = kTunes[bar][inBar / kNoteSamples];
        return clampSample(kNoteAmplitude * envelope(position, kNoteSamples) * tone(f, position));
    }
    const int position = inBar - tuneSamples;
    if (position >= kChordSamples)
        return 0;
    double sum = 0;
    for (const double f : kChords[bar])
        sum += tone(f, position);
    return clampSample(kChordToneAmplitude * envelope(position, kChordSamples) * sum);
}

// sampleAt folds any index itself, so reducing m_next only keeps the counter from growing.
void ToneSequence::read(std::span<std::int16_t> out)
{
    for (auto &s : out)
        s = sampleAt(m_next++);
    m_next %= kCycleSamples;
}

// loadWavLoop always builds at least one sample, so the modulo never divides by zero.
void WavLoop::read(std::span<std::int16_t> out)
{
    for (auto &s : out) {
        s = m_samples[m_next];
        m_next = (m_next + 1) % m_samples.size();
    }
}

WavLoadResult loadWavLoop(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t kRiffHeader = 12;
    constexpr std::size_t kChunkHeader = 8;
    if (bytes.size() < kRiffHeader || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return {nullptr, "not a RIFF/WAVE file"};

    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    std::span<const std::uint8_t> data;
    // The walk stops once fewer than 8 bytes remain for a chunk header. A later fmt or data chunk
    // replaces the one found before it.
    for (std::size_t at = kRiffHeader; at + kChunkHeader <= bytes.size();) {
        const std::uint8_t *chunk = bytes.data() + at;
        const std::size_t size = le32(chunk + 4);
        const std::size_t body = at + kChunkHeader;
        const std::size_t available = std::min(size, bytes.size() - body);
        // In the body, channels sit at offset 2, the rate at 4 and the bits per sample at 14.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            bits = le16(chunk + 22);
            if (format == kFormatExtensible && available >= 26)
                format = le16(chunk + kChunkHeader + 24); // the sub-format's first two bytes
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = bytes.subspan(body, available); // a truncated file keeps what it has
        }
        // Odd sizes skip one pad byte.
        at = body + size + (size & 1); // chunks are padded to an even size
        // A size large enough to wrap the offset past the end of size_t would move it backwards,
        // so the walk stops instead of going round again.
        if (at < body)
            break;
    }
    if (!haveFormat)
        return {nullptr, "no format chunk"};
    if (format != kFormatPcm || bits != 16 || (channels != 1 && channels != 2) || rate < 1000 ||
        rate > 384000)
        return {nullptr, "want 16-bit PCM, mono or stereo, 1-384 kHz; this file has format " +
                             std::to_string(format) + ", " + std::to_string(bits) + " bits, " +
                             std::to_string(channels) + " channels, " + std::to_string(rate) +
                             " Hz"};

    // Bytes left over after the last whole frame are dropped; a stereo frame takes 4 bytes.
    const std::size_t frames = data.size() / (2u * channels);
    if (frames == 0)
        return {nullptr, "no samples in the data chunk"};
    std::vector<double> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += static_cast<std::int16_t>(le16(data.data() + 2 * (i * channels + c)));
        mono[i] = sum / channels / 2; // halve: the decoder's range is 15 bits
    }

    // floor(frames × kAudioRate / rate), at least 1: three frames at twice kAudioRate give
    // floor(1.5) = 1 sample.
    const auto outCount = static_cast<std::size_t>(
        std::max<double>(1.0, std::floor(static_cast<double>(frames) * kAudioRate / rate)));
    std::vector<std::int16_t> out(outCount);
    for (std::size_t j = 0; j < outCount; ++j) {
        // Output sample j sits at source position j × rate / kAudioRate and is interpolated
        // between frames i and i + 1. At the last frame, that frame is reused.
        const double at = static_cast<double>(j) * rate / kAudioRate;
        const auto i = static_cast<std::size_t>(at);
        const double t = at - static_cast<double>(i);
        const double next = i + 1 < frames ? mono[i + 1] : mono[i];
        out[j] = clampSample(mono[i] + t * (next - mono[i]));
    }
    return {std::make_unique<WavLoop>(std::move(out)), ""};
}

WavLoadResult loadWavLoopFromFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {nullptr, "cannot open " + path + ": " + std::strerror(errno)};
    // The size comes from seeking to the end, and the read then starts again from byte 0.
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(in.tellg());
    if (size > kMaxWavBytes)
        return {nullptr, path + " is larger than 256 MiB"};
    in.seekg(0);
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size));
    // A short read leaves the stream failed, which is reported here.
    if (!in)
        return {nullptr, "cannot read " + path};
    auto result = loadWavLoop(bytes);
    if (!result.loop)
        result.error = path + ": " + result.error;
    return result;
}

} // namespace kestrovin::demo
