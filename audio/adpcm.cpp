#include "audio/adpcm.h"

#include "audio/adpcm_tables.h"

#include <algorithm>

namespace kestrovin::adpcm {

namespace {

constexpr std::size_t kCodes = 16;
constexpr std::size_t kCodeByteValues = 256;
constexpr std::size_t kStepIndices = kMaxStepIndex + 1;
constexpr std::size_t kPredictorHighByte = 1;
constexpr std::size_t kStepIndexByte = 2;
constexpr std::uint8_t kBadPredictorHighBit = 0x80;

// Samples are decoded in runs of ten (five code bytes): two resampling groups of five.
constexpr std::size_t kRunBytes = 5;
constexpr std::size_t kRunSamples = 2 * kRunBytes;
constexpr std::size_t kGroupSamples = 5;
constexpr std::size_t kGroupOutputs = 4;
static_assert((kBlockBytes - kCodeBytesOffset) % kRunBytes == 0);
static_assert(kSamplesPerBlock % kRunSamples == 0);

// The decoder is bound by the chain from one code's step index to the next. Three tables
// keep that chain to one load per code byte:
//  - kSignedDiff[idx * 16 + code]: the shift-and-add diff with the code's sign applied;
//  - kIndexAfterCode[idx * 16 + code]: the next step index, as a kSignedDiff row offset;
//  - kIndexAfterByte[idx * 256 + byte]: the step index after both codes of a byte, as a row
//    offset into itself.
// The predictor depends only on these, so its own add-and-clamp runs alongside.
constexpr std::int32_t nextIndex(std::size_t idx, std::size_t code)
{
    return std::clamp(static_cast<std::int32_t>(idx) + kIndexTable[code], 0, kMaxStepIndex);
}

constexpr auto makeSignedDiffs()
{
    std::array<std::int32_t, kStepIndices * kCodes> table{};
    for (std::size_t idx = 0; idx < kStepIndices; ++idx) {
        for (unsigned code = 0; code < kCodes; ++code) {
            const std::int32_t diff = codeDiff(kStepTable[idx], code & 7u);
            table[idx * kCodes + code] = (code & 8u) ? -diff : diff;
        }
    }
    return table;
}

constexpr auto makeIndexAfterCode()
{
    std::array<std::uint16_t, kStepIndices * kCodes> table{};
    for (std::size_t idx = 0; idx < kStepIndices; ++idx) {
        for (std::size_t code = 0; code < kCodes; ++code) {
            table[idx * kCodes + code] = static_cast<std::uint16_t>(nextIndex(idx, code) * kCodes);
        }
    }
    return table;
}

constexpr auto kIndexAfterCode = makeIndexAfterCode();
constexpr std::size_t kByteRowToCodeRow = kCodeByteValues / kCodes;

// Built from kIndexAfterCode, two look-ups an entry: clamping every entry afresh takes
// more evaluation steps than some compilers allow a constant expression by default.
constexpr auto makeIndexAfterByte()
{
    std::array<std::uint16_t, kStepIndices * kCodeByteValues> table{};
    for (std::size_t codeRow = 0; codeRow < kStepIndices * kCodes; codeRow += kCodes) {
        std::uint16_t *out = table.data() + codeRow * kByteRowToCodeRow;
        for (std::size_t byte = 0; byte < kCodeByteValues; ++byte) {
            const std::size_t midRow = kIndexAfterCode[codeRow + (byte & 0x0F)];
            out[byte] = static_cast<std::uint16_t>(kIndexAfterCode[midRow + (byte >> 4)] *
                                                   kByteRowToCodeRow);
        }
    }
    return table;
}

constexpr auto kSignedDiff = makeSignedDiffs();
constexpr auto kIndexAfterByte = makeIndexAfterByte();

static_assert(kSignedDiff[88 * kCodes + 7] == 61436 && kSignedDiff[88 * kCodes + 15] == -61436);

inline bool headerIsValid(const std::uint8_t *block)
{
    return (block[kPredictorHighByte] & kBadPredictorHighBit) == 0 &&
           block[kStepIndexByte] <= kMaxStepIndex;
}

inline std::int32_t clampPredictor(std::int32_t p)
{
    // Clamping is rare in real audio; a predictable branch keeps it off the critical path.
    if (static_cast<std::uint32_t>(p) > static_cast<std::uint32_t>(kMaxPredictor)) [[unlikely]] {
        p = p < 0 ? 0 : kMaxPredictor;
    }
    return p;
}

// Decodes the 250 codes of a block whose header has been checked, handing each run of ten
// samples (-16384..16383) to emit.
template <class Emit> inline void decodeRuns(const std::uint8_t *block, Emit emit)
{
    std::int32_t predictor = block[0] | (block[kPredictorHighByte] << 8);
    std::size_t byteRow = block[kStepIndexByte] * kCodeByteValues;
    const std::uint8_t *codes = block + kCodeBytesOffset;
    std::int32_t run[kRunSamples];
    for (std::size_t r = 0; r < kSamplesPerBlock / kRunSamples; ++r, codes += kRunBytes) {
        for (std::size_t k = 0; k < kRunBytes; ++k) {
            const std::size_t byte = codes[k];
            const std::size_t lo = byte & 0x0F; // low nibble first
            const std::size_t hi = byte >> 4;
            const std::size_t codeRow = byteRow / kByteRowToCodeRow;
            predictor = clampPredictor(predictor + kSignedDiff[codeRow + lo]);
            run[2 * k] = predictor - kSilence;
            const std::size_t midRow = kIndexAfterCode[codeRow + lo];
            predictor = clampPredictor(predictor + kSignedDiff[midRow + hi]);
            run[2 * k + 1] = predictor - kSilence;
            byteRow = kIndexAfterByte[byteRow + byte];
        }
        emit(run);
    }
}

// x / 4 rounded to nearest, halves to even, for any int (arithmetic shift floors).
inline std::int32_t quarterRounded(std::int32_t x)
{
    const std::int32_t q = x >> 2;
    return q + static_cast<std::int32_t>(((x & 3) + (q & 1)) > 2);
}

// x / 2 rounded to nearest, halves to even.
inline std::int32_t halfRounded(std::int32_t x)
{
    const std::int32_t q = x >> 1;
    return q + (x & q & 1);
}

// Positions 0, 1.25, 2.5 and 3.75 of a group of five, in integer arithmetic:
// (3 s1 + s2) / 4, (s2 + s3) / 2 and (s3 + 3 s4) / 4 are exact before rounding.
inline void resampleGroup(const std::int32_t *s, std::int16_t *o)
{
    o[0] = static_cast<std::int16_t>(s[0]);
    o[1] = static_cast<std::int16_t>(quarterRounded(3 * s[1] + s[2]));
    o[2] = static_cast<std::int16_t>(halfRounded(s[2] + s[3]));
    o[3] = static_cast<std::int16_t>(quarterRounded(s[3] + 3 * s[4]));
}

} // namespace

void fillTables(std::array<double, 89> &stepTable, std::array<double, 16> &indexTable)
{
    std::copy(kStepTable.begin(), kStepTable.end(), stepTable.begin());
    std::copy(kIndexTable.begin(), kIndexTable.end(), indexTable.begin());
}

bool decodeBlock(std::span<const std::uint8_t, kBlockBytes> block,
                 std::span<std::int32_t, kSamplesPerBlock> samples)
{
    if (!headerIsValid(block.data())) {
        return false;
    }
    std::int32_t *out = samples.data();
    decodeRuns(block.data(), [&out](const std::int32_t *run) {
        std::copy(run, run + kRunSamples, out);
        out += kRunSamples;
    });
    return true;
}

void resample(std::span<const std::int32_t, kDecodedPerFrame> in,
              std::span<std::int16_t, kOutputPerFrame> out)
{
    for (std::size_t g = 0; g < kDecodedPerFrame / kGroupSamples; ++g) {
        resampleGroup(in.data() + g * kGroupSamples, out.data() + g * kGroupOutputs);
    }
}

bool decodeFrame(std::span<const std::uint8_t, kFrameBytes> frame,
                 std::span<std::int16_t, kOutputPerFrame> out)
{
    const std::uint8_t *blockA = frame.data() + kFrameBlockAOffset;
    const std::uint8_t *blockB = frame.data() + kFrameBlockBOffset;
    // Both headers are checked before anything is decoded: a bad block B drops block A too.
    if (!headerIsValid(blockA) || !headerIsValid(blockB)) {
        return false;
    }
    // Each run of ten samples is two whole groups of five (no group spans two runs or the
    // two blocks), so resampling follows the decoder run by run.
    std::int16_t *o = out.data();
    const auto resampleRun = [&o](const std::int32_t *run) {
        resampleGroup(run, o);
        resampleGroup(run + kGroupSamples, o + kGroupOutputs);
        o += 2 * kGroupOutputs;
    };
    decodeRuns(blockA, resampleRun);
    decodeRuns(blockB, resampleRun);
    return true;
}

std::array<std::uint8_t, kOutputBytesPerFrame>
toLittleEndian(std::span<const std::int16_t, kOutputPerFrame> samples)
{
    std::array<std::uint8_t, kOutputBytesPerFrame> bytes;
    for (std::size_t j = 0; j < kOutputPerFrame; ++j) {
        const auto v = static_cast<std::uint16_t>(samples[j]);
        bytes[2 * j] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[2 * j + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return bytes;
}

} // namespace kestrovin::adpcm
