/*
 * Tests the ADPCM decoder: a block holds a predictor (low byte first, offset by 16384), a step
 * index and 125 code bytes that decode to 250 samples, and a frame pairs two blocks into 500
 * samples resampled to 400 sixteen-bit outputs. Hand-worked blocks, a step-by-step reference built
 * on the same tables, header rejection, five-to-four resampling with its rounding, and
 * little-endian output are each checked. Random cases use fixed seeds, so a failure repeats.
 */
#include "audio/adpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace kestrovin::adpcm;

namespace {

using Block = std::array<std::uint8_t, kBlockBytes>;
using Frame = std::array<std::uint8_t, kFrameBytes>;

// The header is the predictor's low byte, its high byte, then the step index; every code byte is
// fillCode except the leading ones in firstCodes, which overwrite them in order.
Block makeBlock(int predictor, int stepIndex, std::uint8_t fillCode = 0,
                std::vector<std::uint8_t> firstCodes = {})
{
    Block b;
    b[0] = static_cast<std::uint8_t>(predictor & 0xFF);
    b[1] = static_cast<std::uint8_t>(predictor >> 8);
    b[2] = static_cast<std::uint8_t>(stepIndex);
    std::fill(b.begin() + kCodeBytesOffset, b.end(), fillCode);
    std::copy(firstCodes.begin(), firstCodes.end(), b.begin() + kCodeBytesOffset);
    return b;
}

// Places each block at its frame offset; all other frame bytes stay zero.
Frame makeFrame(const Block &a, const Block &b)
{
    Frame f{};
    std::copy(a.begin(), a.end(), f.begin() + kFrameBlockAOffset);
    std::copy(b.begin(), b.end(), f.begin() + kFrameBlockBOffset);
    return f;
}

// Uses EXPECT rather than ASSERT, so a rejected block is reported but the caller still gets the
// zero-filled array and goes on.
std::array<std::int32_t, kSamplesPerBlock> decodeOk(const Block &b)
{
    std::array<std::int32_t, kSamplesPerBlock> s{};
    EXPECT_TRUE(decodeBlock(b, s));
    return s;
}

// The decoding as the viewer describes it, step by step, on the double tables: an
// independent check of the table-driven decoder.
std::vector<std::int32_t> referenceDecode(const std::uint8_t *block)
{
    // Takes only the tables from fillTables and does the per-bit arithmetic itself.
    std::array<double, 89> steps{};
    std::array<double, 16> indices{};
    fillTables(steps, indices);
    // No range check here: callers first mask the high byte to at most 0x7F and keep the step
    // index within 0..88.
    std::int32_t predictor = block[0] + 256 * block[1];
    std::int32_t index = block[2];
    std::vector<std::int32_t> out;
    for (int n = 0; n < 250; ++n) {
        // Each byte carries two codes, low nibble first: sample 0 is byte 3 & 15, and sample 1 is
        // byte 3 >> 4.
        const int byte = block[3 + n / 2];
        const int code = n % 2 == 0 ? byte & 15 : byte >> 4;
        const auto step = static_cast<std::int32_t>(steps[static_cast<std::size_t>(index)]);
        // These are integer fractions of the step, one added per magnitude bit: at index 0 the
        // step is 7, so code 7 gives 0 + 7 + 3 + 1 = 11.
        std::int32_t diff = step / 8;
        if (code & 4) {
            diff += step;
        }
        if (code & 2) {
            diff += step / 2;
        }
        if (code & 1) {
            diff += step / 4;
        }
        // Bit 8 is the sign; the unsigned predictor is clamped to 0..32767 on every sample, and
        // the index to 0..88.
        predictor = (code & 8) ? std::max(predictor - diff, 0) : std::min(predictor + diff, 32767);
        index = std::clamp(
            index + static_cast<std::int32_t>(indices[static_cast<std::size_t>(code)]), 0, 88);
        out.push_back(predictor - 16384);
    }
    return out;
}

// Stands in for the decoder's rounding of interpolated samples, which the expectations require to
// break ties to even.
std::int32_t referenceRound(double x)
{
    return static_cast<std::int32_t>(std::nearbyint(x)); // default mode: halves to even
}

} // namespace

TEST(AdpcmTables, HoldThePublishedImaValues)
{
    std::array<double, 89> steps{};
    std::array<double, 16> indices{};
    fillTables(steps, indices);
    const std::array<double, 11> firstSteps = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19};
    EXPECT_TRUE(std::equal(firstSteps.begin(), firstSteps.end(), steps.begin()));
    EXPECT_EQ(steps[88], 32767);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    const std::array<double, 16> expectedIndices = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                    -1, -1, -1, -1, 2, 4, 6, 8};
    EXPECT_EQ(indices, expectedIndices);
}

// expectedStart is a prefix: only that many leading samples are compared.
struct BlockCase
{
    const char *name;
    Block block;
    std::vector<std::int32_t> expectedStart;
};

// Lets GoogleTest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const BlockCase &c, std::ostream *os)
{
    *os << c.name;
}

class AdpcmBlockCases : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(AdpcmBlockCases, DecodesExpectedSamples)
{
    const BlockCase &c = GetParam();
    const auto samples = decodeOk(c.block);
    const std::vector<std::int32_t> start(
        samples.begin(), samples.begin() + static_cast<long>(c.expectedStart.size()));
    EXPECT_EQ(start, c.expectedStart);
}

// In low_nibble_first the 7 gives 11 and moves to index 8 (step 16), where code 0 adds 16 / 8 = 2
// for 13 and drops to index 7 (step 14), which adds 1 for 14. In highest_valid_header, code 8 at
// index 88 subtracts 32767 / 8 = 4095.
INSTANTIATE_TEST_SUITE_P(
    Examples, AdpcmBlockCases,
    ::testing::Values(
        // 11 at step index 0 moves to index 8 (step 16): 41; then index 16 (step 34): 45...
        BlockCase{"two_code_sevens", makeBlock(16384, 0, 0, {0x77}), {11, 41, 45, 48, 51, 54}},
        BlockCase{"low_nibble_first", makeBlock(16384, 0, 0, {0x07}), {11, 13, 14}},
        BlockCase{"high_nibble_second", makeBlock(16384, 0, 0, {0x70}), {0, 11, 13}},
        // Code 8 at index 0: diff 0, index stays 0, so the following 7 still adds 11.
        BlockCase{"code_eight_is_neutral", makeBlock(16384, 0, 0, {0x78}), {0, 11}},
        BlockCase{"silence", makeBlock(16384, 0), std::vector<std::int32_t>(250, 0)},
        BlockCase{"clamp_high", makeBlock(32767, 88, 0x77), std::vector<std::int32_t>(250, 16383)},
        BlockCase{"clamp_low", makeBlock(0, 88, 0xFF), std::vector<std::int32_t>(250, -16384)},
        // Highest valid header: predictor high byte 0x7F, step index 88.
        BlockCase{"highest_valid_header", makeBlock(0x7FFF, 88, 0x88), {16383 - 4095}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AdpcmDecoder, MatchesStepByStepReferenceOnRandomBlocksIncludingClamps)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        Block b;
        std::generate(b.begin(), b.end(), [&] { return static_cast<std::uint8_t>(byte(rng)); });
        // Masking the high predictor byte and reducing the index modulo 89 keeps every header
        // valid while the codes stay random, so both clamps are reached.
        b[1] &= 0x7F;
        b[2] = static_cast<std::uint8_t>(byte(rng) % 89);
        const auto samples = decodeOk(b);
        ASSERT_EQ(std::vector<std::int32_t>(samples.begin(), samples.end()),
                  referenceDecode(b.data()))
            << "block " << i;
    }
}

// Every step index followed by every code byte: the step index after both codes of a
// byte comes from its own table, which random blocks may not reach in every entry.
TEST(AdpcmDecoder, MatchesStepByStepReferenceFromEveryStepIndexThroughEveryCodeByte)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> byte(0, 255);
    // 89 step indices times 256 code bytes gives 22784 blocks.
    for (int stepIndex = 0; stepIndex <= kMaxStepIndex; ++stepIndex) {
        for (int first = 0; first < 256; ++first) {
            Block b = makeBlock(kSilence, stepIndex);
            std::generate(b.begin() + kCodeBytesOffset + 1, b.end(),
                          [&] { return static_cast<std::uint8_t>(byte(rng)); });
            // Written after the random fill, which begins one byte later, so the swept byte always
            // sits first.
            b[kCodeBytesOffset] = static_cast<std::uint8_t>(first);
            const auto samples = decodeOk(b);
            ASSERT_EQ(std::vector<std::int32_t>(samples.begin(), samples.end()),
                      referenceDecode(b.data()))
                << "step index " << stepIndex << ", code byte " << first;
        }
    }
}

TEST(AdpcmDecoder, BadHeaderIsRejectedWithoutWriting)
{
    // Predictor high bytes 0x80 and 0xFF and step indices 89 and 255 are out of range; the 777
    // sentinel shows that no output is written.
    for (const Block &bad : {makeBlock(0x8000, 0), makeBlock(0xFF00, 0), makeBlock(16384, 89),
                             makeBlock(16384, 255)}) {
        std::array<std::int32_t, kSamplesPerBlock> samples;
        samples.fill(777);
        EXPECT_FALSE(decodeBlock(bad, samples));
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](auto s) { return s == 777; }));
    }
}

// A bad header in either block fails the whole frame, and no output sample is written, not even
// those block A alone would give.
TEST(AdpcmFrame, BadBlockAOrBDropsTheWholeFrame)
{
    const Block good = makeBlock(16384, 0, 0x77);
    const std::vector<Frame> frames = {
        makeFrame(makeBlock(0x8000, 0), good),
        makeFrame(makeBlock(16384, 89), good),
        makeFrame(good, makeBlock(0x8000, 0)),
        makeFrame(good, makeBlock(16384, 89)),
    };
    for (const Frame &f : frames) {
        std::array<std::int16_t, kOutputPerFrame> out;
        out.fill(777);
        EXPECT_FALSE(decodeFrame(f, out));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto s) { return s == 777; }));
    }
}

TEST(AdpcmFrame, BlockBStartsFromItsOwnHeader)
{
    // Block A ends far from silence with a large step; block B restarts at silence, index 0.
    const Frame f = makeFrame(makeBlock(16384, 0, 0x77), makeBlock(16384, 0));
    std::array<std::int16_t, kOutputPerFrame> out{};
    ASSERT_TRUE(decodeFrame(f, out));
    // Since 250 samples make 50 groups of five, outputs 0..199 come from block A alone and outputs
    // 200..399 from block B; out[199] mixes block A's samples 248 and 249, both clamped to 16383.
    EXPECT_EQ(out[199], 16383);
    EXPECT_TRUE(std::all_of(out.begin() + 200, out.end(), [](auto s) { return s == 0; }));
}

TEST(AdpcmFrame, SilentFrameGivesEightHundredZeroBytes)
{
    const Frame f = makeFrame(makeBlock(16384, 0), makeBlock(16384, 0));
    std::array<std::int16_t, kOutputPerFrame> out;
    out.fill(1);
    ASSERT_TRUE(decodeFrame(f, out));
    const auto bytes = toLittleEndian(out);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == 0; }));
}

TEST(AdpcmFrame, EqualsResampledBlocksOnRandomFrames)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 200; ++i) {
        Frame f;
        std::generate(f.begin(), f.end(), [&] { return static_cast<std::uint8_t>(byte(rng)); });
        for (std::size_t off : {kFrameBlockAOffset, kFrameBlockBOffset}) {
            f[off + 1] &= 0x7F;
            f[off + 2] = static_cast<std::uint8_t>(byte(rng) % 89);
        }
        std::vector<std::int32_t> decoded = referenceDecode(f.data() + kFrameBlockAOffset);
        const auto blockB = referenceDecode(f.data() + kFrameBlockBOffset);
        decoded.insert(decoded.end(), blockB.begin(), blockB.end());

        std::array<std::int16_t, kOutputPerFrame> out{};
        ASSERT_TRUE(decodeFrame(f, out));
        // Output k sits at input position 5k/4, so within each group of five the outputs fall at
        // 0, 1.25, 2.5 and 3.75, which gives the weights below; the next group starts at input 5.
        for (std::size_t g = 0; g < 100; ++g) {
            const std::int32_t *s = decoded.data() + 5 * g;
            EXPECT_EQ(out[4 * g], s[0]);
            EXPECT_EQ(out[4 * g + 1], referenceRound(0.75 * s[1] + 0.25 * s[2]));
            EXPECT_EQ(out[4 * g + 2], referenceRound(0.5 * s[2] + 0.5 * s[3]));
            EXPECT_EQ(out[4 * g + 3], referenceRound(0.25 * s[3] + 0.75 * s[4]));
        }
    }
}

TEST(AdpcmResample, GroupsOfFiveRoundHalfToEven)
{
    struct Row
    {
        std::array<std::int32_t, 5> in;
        std::array<std::int16_t, 4> out;
    };
    // Row {0, 1, 2, 3, 4} interpolates to 1.25, 2.5 and 3.75, which round to 1, 2 and 4.
    const std::vector<Row> rows = {
        {{0, 1, 2, 3, 4}, {0, 1, 2, 4}},
        {{0, 4, 8, 12, 16}, {0, 5, 10, 15}},
        {{0, 0, -1, -2, 0}, {0, 0, -2, 0}},
        // Exact halves: 0.5 -> 0, 1.5 -> 2, -0.5 -> 0, -1.5 -> -2 (in each interpolated slot).
        {{9, 0, 2, 3, 0}, {9, 0, 2, 1}},      // 0.5, 2.5, 0.75
        {{9, 0, 6, -3, -1}, {9, 2, 2, -2}},   // 1.5, 1.5, -1.5
        {{9, 0, -2, 1, 0}, {9, 0, 0, 0}},     // -0.5, -0.5, 0.25
        {{9, 0, -6, 3, -3}, {9, -2, -2, -2}}, // -1.5, -1.5, -1.5
        {{16383, 16383, 16383, 16383, 16383}, {16383, 16383, 16383, 16383}},
        {{-16384, -16384, -16384, -16384, -16384}, {-16384, -16384, -16384, -16384}},
    };
    for (const Row &row : rows) {
        // Put the row in the first and the last group, to catch indexing slips.
        std::array<std::int32_t, kDecodedPerFrame> in{};
        std::copy(row.in.begin(), row.in.end(), in.begin());
        std::copy(row.in.begin(), row.in.end(), in.end() - 5);
        std::array<std::int16_t, kOutputPerFrame> out{};
        resample(in, out);
        EXPECT_TRUE(std::equal(row.out.begin(), row.out.end(), out.begin())) << row.in[1];
        EXPECT_TRUE(std::equal(row.out.begin(), row.out.end(), out.end() - 4)) << row.in[1];
    }
}

TEST(AdpcmOutput, SamplesAreLittleEndianTwosComplement)
{
    std::array<std::int16_t, kOutputPerFrame> samples{};
    // -1 gives FF FF, 256 gives 00 01, and -16384 (0xC000) gives 00 C0 in bytes 798 and 799, the
    // pair for sample 399.
    samples[0] = -1;
    samples[1] = 256;
    samples[399] = -16384;
    const auto bytes = toLittleEndian(samples);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(bytes[798], 0x00);
    EXPECT_EQ(bytes[799], 0xC0);
}
