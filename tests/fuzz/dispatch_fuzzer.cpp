// One datagram of any length through the Qt-free pieces of the window's dispatcher, in the
// order the window calls them and from the state it holds after start-up: classification,
// unit entries, state words and the audio delay, the port text, the decoding of audio frames,
// and the projection of every unit entry that a redraw reads.

#include "app/wire.h"
#include "audio/adpcm.h"
#include "display/projection.h"
#include "fuzz_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace kestrovin;
using wire::DatagramKind;

namespace {

struct WindowState
{
    std::array<std::string, wire::kUnitCount> unitEntries;
    std::array<std::int16_t, wire::kUnitCount> unitState{};
    std::int16_t audioDelay = 0;
    std::int16_t newPort = 0;

    WindowState() { unitEntries.fill(std::string(wire::kUnitEntryLength, '\0')); }
};

DatagramKind expectedKind(std::string_view d)
{
    if (d.empty())
        return DatagramKind::Dropped;
    if (d[0] == wire::kUnitListMarker)
        return d.size() == wire::kUnitListLength ? DatagramKind::UnitList : DatagramKind::Dropped;
    if (d.size() == wire::kAudioFrameLength)
        return DatagramKind::AudioFrame;
    if (d.size() < wire::kMinimumShortLength)
        return DatagramKind::Dropped;
    return static_cast<std::uint8_t>(d[0]) >= wire::kPortMessageFirstByte
               ? DatagramKind::PortMessage
               : DatagramKind::StateFrame;
}

void redrawMap(const WindowState &state)
{
    static const map::Calibration calibration = map::calibrate();
    for (int unit = 0; unit < wire::kUnitCount; ++unit) {
        FUZZ_CHECK(state.unitState[unit] >= 0 && state.unitState[unit] <= 7);
        if (const auto at = map::unitPosition(calibration, state.unitEntries[unit]))
            FUZZ_CHECK(std::isfinite(at->x) && std::isfinite(at->y));
    }
}

// Only the eight states of the group the status byte selects change, each to 0-7.
void applyStateWord(WindowState &state, std::string_view frame)
{
    const auto before = state.unitState;
    wire::applyStateWord(state.unitState, frame);
    const int group = wire::unitGroupOf(static_cast<std::uint8_t>(frame[0]));
    FUZZ_CHECK(group >= 0 && group < wire::kUnitCount / wire::kUnitsPerGroup);
    for (int unit = 0; unit < wire::kUnitCount; ++unit) {
        if (unit / wire::kUnitsPerGroup != group)
            FUZZ_CHECK(state.unitState[unit] == before[unit]);
    }
}

// The frame's decoding equals its two blocks decoded one by one and resampled together.
void decodeAudioPacket(const std::uint8_t *frame)
{
    using namespace adpcm;
    std::array<std::int16_t, kOutputPerFrame> out{};
    const bool decoded =
        decodeFrame(std::span<const std::uint8_t, kFrameBytes>(frame, kFrameBytes), out);

    std::array<std::int32_t, kDecodedPerFrame> samples{};
    const auto block = [&](std::size_t offset, std::size_t half) {
        return decodeBlock(std::span<const std::uint8_t, kBlockBytes>(frame + offset, kBlockBytes),
                           std::span<std::int32_t, kSamplesPerBlock>(
                               samples.data() + half * kSamplesPerBlock, kSamplesPerBlock));
    };
    const bool blockA = block(kFrameBlockAOffset, 0);
    const bool blockB = block(kFrameBlockBOffset, 1);
    FUZZ_CHECK(decoded == (blockA && blockB));
    if (!decoded)
        return;
    std::array<std::int16_t, kOutputPerFrame> expected{};
    resample(samples, expected);
    FUZZ_CHECK(out == expected);

    const auto bytes = toLittleEndian(out);
    for (std::size_t j = 0; j < kOutputPerFrame; ++j)
        FUZZ_CHECK(static_cast<std::int16_t>(bytes[2 * j] | bytes[2 * j + 1] << 8) == out[j]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    WindowState state;

    const DatagramKind kind = wire::classify(bytes);
    FUZZ_CHECK(kind == expectedKind(bytes));
    switch (kind) {
    case DatagramKind::UnitList:
        for (int unit = 0; unit < wire::kUnitCount; ++unit) {
            state.unitEntries[unit] = std::string(wire::unitEntry(bytes, unit));
            FUZZ_CHECK(state.unitEntries[unit] ==
                       bytes.substr(1 + wire::kUnitEntryLength * unit, wire::kUnitEntryLength));
        }
        redrawMap(state);
        break;
    case DatagramKind::AudioFrame:
        if (const auto delay = wire::delayOf(data[0])) {
            FUZZ_CHECK(*delay >= 0 && *delay <= 255 - wire::kDelayFlag);
            state.audioDelay = *delay;
        }
        applyStateWord(state, bytes);
        redrawMap(state);
        decodeAudioPacket(data);
        break;
    case DatagramKind::PortMessage:
        if (const auto port = wire::portOf(bytes))
            state.newPort = *port;
        (void)wire::isRedirectPort(state.newPort);
        break;
    case DatagramKind::StateFrame:
        applyStateWord(state, bytes);
        redrawMap(state);
        break;
    case DatagramKind::Dropped:
        break;
    }

    // Unit entries of any length: the datagram's first bytes read as one.
    static const map::Calibration calibration = map::calibrate();
    if (const auto at = map::unitPosition(calibration, bytes.substr(0, 2 * wire::kUnitEntryLength)))
        FUZZ_CHECK(std::isfinite(at->x) && std::isfinite(at->y));
    return 0;
}
