// Cross-checks the decoder bit for bit against SoX's IMA ADPCM decoder, which uses the same
// shift-and-add arithmetic. The two differ only where this variant clamps (0 and 32767), so
// the blocks fed to both are kept clear of the clamps.
#include "audio/adpcm.h"
#include "audio/adpcm_encoder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

using namespace kestrovin::adpcm;

namespace {

// Standard IMA WAV blocks (format tag 0x11) for mono: a 4-byte header (signed predictor,
// step index, 0) and code bytes in multiples of four, i.e. 8n + 1 samples a block.
constexpr std::uint16_t kImaAdpcmFormat = 0x11;
constexpr std::size_t kImaCodeBytes = 128; // our 125, padded with zero codes
constexpr std::size_t kImaBlockAlign = 4 + kImaCodeBytes;
constexpr std::size_t kImaSamplesPerBlock = 2 * kImaCodeBytes + 1;
constexpr std::uint32_t kRate = 10000;

using Block = std::array<std::uint8_t, kBlockBytes>;

void le16(std::vector<std::uint8_t> &v, std::uint32_t x)
{
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}

void le32(std::vector<std::uint8_t> &v, std::uint32_t x)
{
    le16(v, x & 0xFFFF);
    le16(v, x >> 16);
}

void tag(std::vector<std::uint8_t> &v, const char *fourcc)
{
    for (int i = 0; i < 4; ++i) {
        v.push_back(static_cast<std::uint8_t>(fourcc[i]));
    }
}

std::vector<std::uint8_t> imaWav(const std::vector<Block> &blocks)
{
    std::vector<std::uint8_t> data;
    for (const Block &b : blocks) {
        const int predictor = b[0] | (b[1] << 8);
        le16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(predictor - kSilence)));
        data.push_back(b[2]);
        data.push_back(0);
        data.insert(data.end(), b.begin() + kCodeBytesOffset, b.end());
        data.resize(data.size() + kImaCodeBytes - (kBlockBytes - kCodeBytesOffset), 0);
    }
    std::vector<std::uint8_t> w;
    tag(w, "RIFF");
    le32(w, static_cast<std::uint32_t>(4 + 8 + 20 + 8 + 4 + 8 + data.size()));
    tag(w, "WAVE");
    tag(w, "fmt ");
    le32(w, 20);
    le16(w, kImaAdpcmFormat);
    le16(w, 1);
    le32(w, kRate);
    le32(w, static_cast<std::uint32_t>(kRate * kImaBlockAlign / kImaSamplesPerBlock));
    le16(w, kImaBlockAlign);
    le16(w, 4);
    le16(w, 2);
    le16(w, kImaSamplesPerBlock);
    tag(w, "fact");
    le32(w, 4);
    le32(w, static_cast<std::uint32_t>(blocks.size() * kImaSamplesPerBlock));
    tag(w, "data");
    le32(w, static_cast<std::uint32_t>(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

// True when decoding never reaches a predictor clamp.
bool clampFree(const Block &b)
{
    std::array<std::int32_t, kSamplesPerBlock> s{};
    if (!decodeBlock(b, s)) {
        return false;
    }
    return std::all_of(s.begin(), s.end(),
                       [](std::int32_t v) { return v > -kSilence && v < kSilence - 1; });
}

std::vector<Block> randomBlocks(std::size_t count)
{
    std::mt19937 rng(20240607);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Block> blocks;
    AdpcmEncoder encoder;
    while (blocks.size() < count) {
        Block b{};
        if (blocks.size() % 2 == 0) {
            // Real-looking audio: a few tones and noise, as the encoder codes them.
            std::array<std::int16_t, kSamplesPerBlock> s{};
            const double f1 = 50 + 3000 * unit(rng);
            const double f2 = 50 + 3000 * unit(rng);
            const double a = 14000 * unit(rng);
            for (std::size_t n = 0; n < s.size(); ++n) {
                const double t = static_cast<double>(n) / kRate;
                const double v = a * (0.6 * std::sin(2 * std::numbers::pi * f1 * t) +
                                      0.3 * std::sin(2 * std::numbers::pi * f2 * t)) +
                                 a * 0.1 * (2 * unit(rng) - 1);
                s[n] = static_cast<std::int16_t>(std::lround(v));
            }
            encoder.encodeBlock(s, b);
        } else {
            // Arbitrary codes from an arbitrary header, small magnitudes more likely so the
            // step wanders up and down instead of running to the top.
            const int predictor = 1000 + static_cast<int>(30000 * unit(rng));
            b[0] = static_cast<std::uint8_t>(predictor & 0xFF);
            b[1] = static_cast<std::uint8_t>(predictor >> 8);
            b[2] = static_cast<std::uint8_t>(unit(rng) * 70);
            for (std::size_t i = kCodeBytesOffset; i < b.size(); ++i) {
                unsigned byte = 0;
                for (int half = 0; half < 2; ++half) {
                    unsigned code = static_cast<unsigned>(unit(rng) * 4);
                    if (unit(rng) < 0.22) {
                        code += 4;
                    }
                    if (unit(rng) < 0.5) {
                        code += 8;
                    }
                    byte |= code << (4 * half);
                }
                b[i] = static_cast<std::uint8_t>(byte);
            }
        }
        if (clampFree(b)) {
            blocks.push_back(b);
        }
    }
    return blocks;
}

} // namespace

TEST(AdpcmSox, DecodesRandomBlocksBitExactly)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sox is not installed";
    }
    kestrovin::test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::vector<Block> blocks = randomBlocks(1000);
    const std::string in = dir.file("blocks.wav");
    const std::string out = dir.file("decoded.s16");
    kestrovin::test::writeAll(in, imaWav(blocks));
    const std::string command = "sox -q '" + in + "' -t s16 '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const auto raw = kestrovin::test::readAll(out);
    ASSERT_EQ(raw.size(), blocks.size() * kImaSamplesPerBlock * 2);
    std::size_t mismatchedBlocks = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::array<std::int32_t, kSamplesPerBlock> ours{};
        ASSERT_TRUE(decodeBlock(blocks[i], ours));
        // SoX emits the header's predictor as a first sample; ours starts at code 0.
        const std::uint8_t *theirs = raw.data() + (i * kImaSamplesPerBlock + 1) * 2;
        for (std::size_t n = 0; n < kSamplesPerBlock; ++n) {
            const auto v = static_cast<std::int16_t>(theirs[2 * n] | (theirs[2 * n + 1] << 8));
            if (v != ours[n]) {
                ADD_FAILURE() << "block " << i << " sample " << n << ": sox " << v << ", ours "
                              << ours[n];
                ++mismatchedBlocks;
                break;
            }
        }
        ASSERT_LT(mismatchedBlocks, 5u);
    }
}
