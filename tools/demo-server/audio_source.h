#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The audio the demo server's units talk: 10 kHz mono samples within -16384..16383, the range
// the viewer's decoder produces.
namespace kestrovin::demo {

inline constexpr int kAudioRate = 10000;
inline constexpr std::int16_t kSampleMin = -16384;
inline constexpr std::int16_t kSampleMax = 16383;

class SampleSource
{
public:
    virtual ~SampleSource() = default;
    // Fills the span with the next samples of an endless stream.
    virtual void read(std::span<std::int16_t> out) = 0;
};

// A built-in signal: bars of eight short notes of a pentatonic tune followed by a held chord,
// each tone with soft edges. The bars repeat every kCycleSamples samples. sampleAt is a pure
// function of the sample index, so a test can recompute any stretch of it.
class ToneSequence : public SampleSource
{
public:
    static constexpr int kBarSamples = 26000;             // 2.6 s
    static constexpr int kCycleSamples = 4 * kBarSamples; // four different bars

    static std::int16_t sampleAt(std::int64_t index);
    void read(std::span<std::int16_t> out) override;

private:
    std::int64_t m_next = 0;
};

// A WAV file (16-bit PCM, mono or stereo, any rate), mixed to mono, halved into the decoder's
// range and resampled to 10 kHz by linear interpolation, played in a loop.
class WavLoop : public SampleSource
{
public:
    explicit WavLoop(std::vector<std::int16_t> samples10k) : m_samples(std::move(samples10k)) {}
    void read(std::span<std::int16_t> out) override;
    const std::vector<std::int16_t> &samples() const { return m_samples; }

private:
    std::vector<std::int16_t> m_samples;
    std::size_t m_next = 0;
};

struct WavLoadResult
{
    std::unique_ptr<WavLoop> loop; // null on failure
    std::string error;
};

// Reads the bytes of a whole WAV file.
WavLoadResult loadWavLoop(std::span<const std::uint8_t> fileBytes);
WavLoadResult loadWavLoopFromFile(const std::string &path);

} // namespace kestrovin::demo
