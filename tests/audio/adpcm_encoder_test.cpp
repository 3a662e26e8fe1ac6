#include "audio/adpcm_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace kestrovin::adpcm;

namespace {

// A 10 kHz test tone of the given frequency and amplitude.
std::vector<std::int16_t> tone(std::size_t count, double hz, double amplitude)
{
    std::vector<std::int16_t> s(count);
    for (std::size_t n = 0; n < count; ++n) {
        s[n] = static_cast<std::int16_t>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / 10000)));
    }
    return s;
}

} // namespace

TEST(AdpcmEncoder, BlockRoundTripStaysCloseAndHeaderCarriesState)
{
    struct Case
    {
        double hz;
        double amplitude;
    };
    for (const Case &c : {Case{440, 8000}, Case{1000, 16000}, Case{50, 300}}) {
        const auto input = tone(4 * kSamplesPerBlock, c.hz, c.amplitude);
        AdpcmEncoder encoder;
        double squared = 0;
        std::size_t counted = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            const std::int32_t predictorBefore = encoder.predictor();
            const std::int32_t indexBefore = encoder.stepIndex();
            std::array<std::uint8_t, kBlockBytes> block{};
            encoder.encodeBlock(std::span<const std::int16_t, kSamplesPerBlock>(
                                    input.data() + b * kSamplesPerBlock, kSamplesPerBlock),
                                block);
            EXPECT_EQ(block[0] | (block[1] << 8), predictorBefore);
            EXPECT_EQ(block[2], indexBefore);

            std::array<std::int32_t, kSamplesPerBlock> decoded{};
            ASSERT_TRUE(decodeBlock(block, decoded));
            // The encoder tracks the decoder exactly: its state is the last decoded sample's.
            EXPECT_EQ(decoded.back() + kSilence, encoder.predictor());
            for (std::size_t n = 0; n < kSamplesPerBlock; ++n) {
                if (b == 0 && n < 20) {
                    continue; // the step needs a few samples to grow from index 0
                }
                const double e = decoded[n] - input[b * kSamplesPerBlock + n];
                squared += e * e;
                ++counted;
            }
        }
        // 4-bit ADPCM of a tone keeps the error some 30 dB below the peak.
        EXPECT_LT(std::sqrt(squared / static_cast<double>(counted)), c.amplitude / 30)
            << c.hz << " Hz, amplitude " << c.amplitude;
    }
}

TEST(AdpcmEncoder, FrameHasStatusStateWordAndDecodesToTheResampledTone)
{
    const auto input = tone(kDecodedPerFrame, 400, 4000);
    AdpcmEncoder encoder;
    const auto frame = buildAudioFrame(
        0x45, 0xABCDEF, std::span<const std::int16_t, kDecodedPerFrame>(input), encoder);
    EXPECT_EQ(frame[0], 0x45);
    EXPECT_EQ(frame[1], 0xAB);
    EXPECT_EQ(frame[2], 0xCD);
    EXPECT_EQ(frame[3], 0xEF);

    std::array<std::int16_t, kOutputPerFrame> out{};
    ASSERT_TRUE(decodeFrame(frame, out));
    // Output sample 4g sits exactly on input sample 5g.
    for (std::size_t g = 4; g < 100; ++g) {
        EXPECT_NEAR(out[4 * g], input[5 * g], 4000 / 25) << "group " << g;
    }
}
