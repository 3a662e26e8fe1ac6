// Pure parts of the demo server: unit entries, datagrams, options, audio sources and the
// traffic plan run on simulated time.

#include "app/wire.h"
#include "audio/adpcm.h"
#include "display/projection.h"
#include "tools/demo-server/audio_source.h"
#include "tools/demo-server/demo_options.h"
#include "tools/demo-server/frame_builder.h"
#include "tools/demo-server/road_network.h"
#include "tools/demo-server/traffic_plan.h"
#include "tools/demo-server/unit_entry_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace kestrovin;
using namespace kestrovin::demo;

namespace {

// Splits a unit-list datagram with the wire format's own parser, so tests compare what the viewer
// would read.
std::array<std::string, 24> entriesOf(std::string_view unitList)
{
    std::array<std::string, 24> entries;
    for (int i = 0; i < 24; ++i)
        entries[i] = std::string(wire::unitEntry(unitList, i));
    return entries;
}

// Builds a 44-byte-header WAV with little-endian fields. The data size is always counted as 16-bit
// samples, whatever bits says. For 20 kHz stereo 16-bit, the byte rate is 80,000 and the block
// size is 4.
std::vector<std::uint8_t> wavBytes(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
                                   std::uint16_t bits, const std::vector<std::int16_t> &samples)
{
    std::vector<std::uint8_t> b;
    // Appends the low n bytes of v, least significant first.
    const auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto tag = [&](const char *t) { b.insert(b.end(), t, t + 4); };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(format, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * bits / 8, 4);
    put(channels * bits / 8, 2);
    put(bits, 2);
    tag("data");
    put(dataBytes, 4);
    for (const auto s : samples)
        put(static_cast<std::uint16_t>(s), 2);
    return b;
}

} // namespace

TEST(UnitEntryText, RoundTripsThroughTheViewersProjection)
{
    const auto calibration = map::calibrate();
    struct Case
    {
        double lat, lon;
        const char *latText, *lonText;
    };
    // Degrees then minutes to four decimals: 52.37 gives 52 and 0.37 × 60 = 22.2, so "5222.2000";
    // longitude has three degree digits, so 4.89 gives "00453.4000". At 51.9999999999 the minutes
    // round to 60 and carry into 52.
    const Case cases[] = {
        {52.37, 4.89, "5222.2000", "00453.4000"},
        {53.0, 6.0, "5300.0000", "00600.0000"},
        {53.5541850, 4.6156333, "5333.2511", "00436.9380"},
        {51.9999999999, 7.0, "5200.0000", "00700.0000"}, // minutes round up into the degree
        {52.123456, 5.654321, "5207.4074", "00539.2593"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.latText);
        const std::string entry = unitEntryAt(c.lat, c.lon);
        ASSERT_EQ(entry.size(), 24u);
        // Layout: latitude in characters 0-8, three spaces, longitude in 12-21, then two spaces,
        // for 24 in all.
        EXPECT_EQ(entry.substr(0, 9), c.latText);
        EXPECT_EQ(entry.substr(9, 3), "   ");
        EXPECT_EQ(entry.substr(12, 10), c.lonText);
        EXPECT_EQ(entry.substr(22, 2), "  ");
        const auto at = map::unitPosition(calibration, entry);
        ASSERT_TRUE(at);
        // The projection takes degrees times 100, rounded here to four decimals. The parsed entry
        // must land within 0.01 of it.
        const auto expected =
            map::project(calibration, std::round(c.lon * 1e6) / 1e4, std::round(c.lat * 1e6) / 1e4);
        EXPECT_NEAR(at->x, expected->x, 0.01);
        EXPECT_NEAR(at->y, expected->y, 0.01);
    }
    // The viewer's own example: 53 N 6 E is drawn at (310.72086, 205.40144).
    const auto centre = map::unitPosition(calibration, unitEntryAt(53.0, 6.0));
    EXPECT_NEAR(centre->x, 310.72086, 1e-3);
    EXPECT_NEAR(centre->y, 205.40144, 1e-3);

    // Zero and blank entries give no position, so no marker is drawn.
    EXPECT_FALSE(map::unitPosition(calibration, unitEntryZero()));
    EXPECT_FALSE(map::unitPosition(calibration, unitEntryBlank()));
}

TEST(Datagrams, AreClassifiedAndReadBackByTheWireFormat)
{
    std::array<std::string, 24> entries;
    for (int i = 0; i < 24; ++i)
        entries[i] = unitEntryAt(52 + i * 0.05, 5 + i * 0.05);
    entries[5] = unitEntryBlank();
    const std::string list = unitListDatagram(entries);
    // One leading byte plus 24 entries of 24 characters gives 577.
    EXPECT_EQ(list.size(), 577u);
    EXPECT_EQ(wire::classify(list), wire::DatagramKind::UnitList);
    EXPECT_EQ(entriesOf(list), entries);

    // Eight 3-bit fields, most significant first, read 1, 2, ..., 7, 0. Status 49 places them in
    // states 8-15, the second group.
    const std::string state = stateFrameDatagram(49, 0b001'010'011'100'101'110'111'000);
    EXPECT_EQ(wire::classify(state), wire::DatagramKind::StateFrame);
    std::array<std::int16_t, 24> states{};
    wire::applyStateWord(states, state);
    EXPECT_EQ((std::vector<std::int16_t>(states.begin() + 8, states.begin() + 16)),
              (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 7, 0}));

    const std::string port = portMessageDatagram(5950);
    EXPECT_EQ(wire::classify(port), wire::DatagramKind::PortMessage);
    EXPECT_EQ(wire::portOf(port), 5950);
}

TEST(StatusByteChooser, SelectsTheGroupAndCarriesTheDelayOnlyWhereItMatches)
{
    // The argument 7 fixes the chooser's random choices, so the run repeats.
    StatusByteChooser chooser(7);
    std::set<int> delaysSeen;
    int withDelay = 0, withoutDelay = 0;
    for (int i = 0; i < 3000; ++i) {
        // The delay drifts every 20 frames, 150 times over the loop.
        if (i % 20 == 0)
            chooser.driftDelay();
        const int group = i % 3;
        const std::uint8_t audio = chooser.forAudioFrame(group);
        EXPECT_EQ(wire::unitGroupOf(audio), group);
        // Only some audio status bytes carry a delay; when one does, it must equal the chooser's
        // current delay.
        if (const auto delay = wire::delayOf(audio)) {
            EXPECT_EQ(*delay, chooser.delay());
            delaysSeen.insert(*delay);
            ++withDelay;
        } else {
            ++withoutDelay;
        }
        const std::uint8_t state = chooser.forStateFrame(group);
        // A state frame's status byte stays below the byte that marks a port message, so it still
        // classifies as a state frame.
        EXPECT_LT(state, wire::kPortMessageFirstByte);
        EXPECT_EQ(wire::classify(stateFrameDatagram(state, 0)), wire::DatagramKind::StateFrame);
        EXPECT_EQ(wire::unitGroupOf(state), group);
    }
    // Both kinds of audio status byte make up more than a tenth of the frames.
    EXPECT_GT(withDelay, 300);
    EXPECT_GT(withoutDelay, 300);
    // Over 150 drifts, the delays reached touch both bounds.
    EXPECT_EQ(*delaysSeen.begin(), StatusByteChooser::kMinDelay);
    EXPECT_EQ(*delaysSeen.rbegin(), StatusByteChooser::kMaxDelay);
}

TEST(DemoOptions, ParsesValidCommandLines)
{
    // Mixes the --name=value form with separate values.
    const auto push =
        parseOptions({"--push", "127.0.0.1:5902", "--duration=30", "--seed", "9",
                      "--redirect-after", "5", "--redirect-port", "5975", "--silence-at", "10",
                      "--silence-for", "11.5", "--record", "r.jsonl", "--time-lapse", "4"});
    ASSERT_TRUE(push.options) << push.error;
    EXPECT_EQ(push.options->mode, TrafficMode::Push);
    EXPECT_EQ(push.options->pushAddress, "127.0.0.1");
    EXPECT_EQ(push.options->pushPort, 5902);
    EXPECT_EQ(push.options->duration, 30.0);
    EXPECT_EQ(push.options->seed, 9u);
    EXPECT_EQ(push.options->redirectAfter, 5.0);
    EXPECT_EQ(push.options->redirectPort, 5975);
    EXPECT_EQ(push.options->silenceAt, 10.0);
    EXPECT_EQ(push.options->silenceFor, 11.5);
    EXPECT_EQ(push.options->recordPath, "r.jsonl");
    EXPECT_EQ(push.options->timeLapse, 4.0);

    // --answer-polls alone is enough: the listen port defaults to 5902 and no duration is set.
    const auto polls = parseOptions({"--answer-polls"});
    ASSERT_TRUE(polls.options);
    EXPECT_EQ(polls.options->mode, TrafficMode::AnswerPolls);
    EXPECT_EQ(polls.options->listenPort, 5902);
    EXPECT_FALSE(polls.options->duration);
    // --help alone parses, although an empty command line does not.
    EXPECT_TRUE(parseOptions({"--help"}).options->help);
}

TEST(DemoOptions, RejectsBadCommandLinesWithAReason)
{
    // Each line breaks one rule: no mode, two modes, a host name, a missing or out-of-range port,
    // a zero listen port, a bad or missing duration, options the mode rejects, a zero time lapse
    // or an unknown option.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--answer-polls", "--push", "127.0.0.1:5902"},
        {"--push", "localhost:5902"}, // names would need DNS
        {"--push", "127.0.0.1"},
        {"--push", "127.0.0.1:70000"},
        {"--answer-polls", "--listen-port", "0"},
        {"--answer-polls", "--duration", "-1"},
        {"--answer-polls", "--duration", "ten"},
        {"--answer-polls", "--duration"},
        {"--answer-polls", "--silence-at", "5"},
        {"--answer-polls", "--redirect-port", "5950"},
        {"--answer-polls", "--time-lapse", "0"},
        {"--answer-polls", "--frobnicate"},
    };
    for (const auto &args : bad) {
        const auto result = parseOptions(args);
        // The argument list is printed with any failure to show which case passed.
        EXPECT_FALSE(result.options) << testing::PrintToString(args);
        EXPECT_FALSE(result.error.empty()) << testing::PrintToString(args);
    }
}

TEST(WavLoop, MixesResamplesAndHalvesPcm)
{
    // Stereo at 20 kHz: left ramps, right is its negative plus 2000, so the mix is 1000
    // and halving gives 500; every second input frame survives at 10 kHz.
    std::vector<std::int16_t> samples;
    // Left plus right is always 2000, so the mix is 1000 and halving gives 500. 400 frames at 20
    // kHz become 200 at 10 kHz.
    for (int i = 0; i < 400; ++i) {
        samples.push_back(static_cast<std::int16_t>(i * 10));
        samples.push_back(static_cast<std::int16_t>(2000 - i * 10));
    }
    const auto loaded = loadWavLoop(wavBytes(1, 2, 20000, 16, samples));
    ASSERT_TRUE(loaded.loop) << loaded.error;
    EXPECT_EQ(loaded.loop->samples(), std::vector<std::int16_t>(200, 500));

    // Mono at 8 kHz, full scale: interpolated up to 10 kHz and kept within -16384..16383.
    const auto up = loadWavLoop(wavBytes(1, 1, 8000, 16, {-32768, 32767, 32767, 0}));
    ASSERT_TRUE(up.loop) << up.error;
    EXPECT_EQ(up.loop->samples(), (std::vector<std::int16_t>{-16384, 9830, 16383, 9830, 0}));

    // Rejected: 8-bit samples, format 3, three channels, no samples, and a header of zeros.
    for (const auto &bytes : {wavBytes(1, 1, 8000, 8, {1, 2}), wavBytes(3, 1, 8000, 16, {1, 2}),
                              wavBytes(1, 3, 8000, 16, {1, 2, 3}), wavBytes(1, 1, 8000, 16, {}),
                              std::vector<std::uint8_t>(44, 0)})
        EXPECT_FALSE(loadWavLoop(bytes).loop);
}

TEST(ToneSequence, IsAudibleStaysInRangeAndRepeats)
{
    double energy = 0;
    // Each sample of one cycle is checked for range and against the same sample one cycle later.
    for (std::int64_t n = 0; n < ToneSequence::kCycleSamples; ++n) {
        const auto s = ToneSequence::sampleAt(n);
        ASSERT_GE(s, kSampleMin);
        ASSERT_LE(s, kSampleMax);
        energy += static_cast<double>(s) * s;
        ASSERT_EQ(s, ToneSequence::sampleAt(n + ToneSequence::kCycleSamples));
    }
    // The RMS must fall between 1500 and 8000, loud enough to hear and well below full scale.
    const double rms = std::sqrt(energy / ToneSequence::kCycleSamples);
    EXPECT_GT(rms, 1500);
    EXPECT_LT(rms, 8000);
    EXPECT_EQ(ToneSequence::sampleAt(0), 0); // notes start from silence: no click
}

TEST(RoadNetwork, KeepsUnitsOnTheRoadsInsideTheMap)
{
    const auto roads = builtInRoads();
    ASSERT_GT(roads.size(), 10u);
    for (const auto &line : roads)
        for (const auto &p : line)
            ASSERT_TRUE(kDriveRegion.contains(p));

    // A straight line of two 1 km steps: a walker turns round at its dead ends.
    const RoadNetwork network({{{52.0, 5.0}, {52.0 + 1 / 111.32, 5.0}, {52.0 + 2 / 111.32, 5.0}}});
    EXPECT_NEAR(network.lineLength(0), 2000, 1);
    std::mt19937 rng(1);
    RoadWalker walker(network, 0, 500, true);
    walker.advance(1000, rng);
    EXPECT_NEAR(distanceMetres(walker.position(), {52.0, 5.0}), 1500, 1);
    walker.advance(1000, rng); // 500 to the end, 500 back
    EXPECT_NEAR(distanceMetres(walker.position(), {52.0, 5.0}), 1500, 1);
    walker.advance(1000, rng);
    EXPECT_NEAR(distanceMetres(walker.position(), {52.0, 5.0}), 500, 1);
}

TEST(TrafficPlan, SendsARealisticMinuteOfUnitsStatesAndAudio)
{
    const RoadNetwork network(builtInRoads());
    // Seed 1 makes the plan repeatable, so the counts checked below are fixed.
    TrafficPlan plan(network, std::make_unique<ToneSequence>(), 1, kDefaultTimeLapse);
    const auto calibration = map::calibrate();

    std::vector<Outgoing> sent;
    // 6001 ticks cover 0 to 60 s inclusive.
    for (int tick = 0; tick <= 6000; ++tick) // 60 s in 10 ms steps
        for (auto &out : plan.due(tick * 0.01))
            sent.push_back(std::move(out));

    std::set<int> statesSeen;
    std::vector<int> groups;
    int lists = 0, audio = 0, stateFrames = 0, withDelay = 0;
    double previousAudioAt = -1;
    std::array<std::optional<map::MapPoint>, 24> lastAt;
    std::array<double, 24> travelled{};
    // 130/3.6 turns km/h into m/s; the bound is per second because unit lists come once a second.
    const double maxStep = 130 / 3.6 * kDefaultTimeLapse / 300.0 + 5; // map units a second
    for (const auto &out : sent) {
        switch (out.kind) {
        case Outgoing::Kind::UnitList: {
            ++lists;
            ASSERT_EQ(wire::classify(out.bytes), wire::DatagramKind::UnitList);
            const auto entries = entriesOf(out.bytes);
            for (int i = 0; i < 24; ++i) {
                const auto at = map::unitPosition(calibration, entries[i]);
                // An entry has a position exactly when the record carries a latitude.
                ASSERT_EQ(at.has_value(), out.units[i].lat.has_value()) << entries[i];
                if (!at)
                    continue;
                // Markers stay 19 units inside the 615 × 641 map.
                EXPECT_TRUE(at->x > 19 && at->x < 615 - 19 && at->y > 19 && at->y < 641 - 19)
                    << "unit " << i << " at " << at->x << "," << at->y;
                // The recorded degrees project to the same marker centre.
                const auto recorded =
                    map::project(calibration, *out.units[i].lon * 100, *out.units[i].lat * 100);
                EXPECT_NEAR(recorded->x, at->x, 1e-3);
                EXPECT_NEAR(recorded->y, at->y, 1e-3);
                if (lastAt[i]) {
                    const double step = std::hypot(at->x - lastAt[i]->x, at->y - lastAt[i]->y);
                    EXPECT_LT(step, maxStep) << "unit " << i << " jumps";
                    travelled[i] += step;
                }
                lastAt[i] = at;
            }
            break;
        }
        case Outgoing::Kind::AudioFrame: {
            ++audio;
            ASSERT_EQ(wire::classify(out.bytes), wire::DatagramKind::AudioFrame);
            // Frames under 60 ms apart belong to one spurt and must be exactly 50 ms apart; larger
            // gaps are breaks between spurts.
            if (previousAudioAt >= 0 && out.at - previousAudioAt < 0.06) {
                EXPECT_NEAR(out.at - previousAudioAt, 0.05, 1e-9);
            }
            previousAudioAt = out.at;
            withDelay += out.delay.has_value();
            // The frame decodes to the samples the record says were encoded.
            std::array<std::int16_t, adpcm::kOutputPerFrame> decoded{};
            const auto *bytes = reinterpret_cast<const std::uint8_t *>(out.bytes.data());
            // The record's PCM is resampled the same way as decoding, so the two can be compared
            // sample by sample.
            ASSERT_TRUE(
                adpcm::decodeFrame(std::span<const std::uint8_t, 260>(bytes, 260), decoded));
            std::array<std::int32_t, adpcm::kDecodedPerFrame> wide{};
            std::copy(out.pcm.begin(), out.pcm.end(), wide.begin());
            std::array<std::int16_t, adpcm::kOutputPerFrame> expected{};
            adpcm::resample(wide, expected);
            double error = 0, signal = 0;
            for (std::size_t j = 0; j < decoded.size(); ++j) {
                error += std::pow(decoded[j] - expected[j], 2);
                signal += std::pow(expected[j], 2);
            }
            // Only frames with a mean square above 1e6 are checked, for which the error must stay
            // under signal/100, that is 20 dB.
            if (signal > 1e6 * decoded.size()) {
                EXPECT_LT(error, signal / 100) << "frame at " << out.at; // better than 20 dB
            }
            // Audio frames also carry a group status byte and a state word, so they go through the
            // state checks too.
            [[fallthrough]];
        }
        case Outgoing::Kind::StateFrame: {
            if (out.kind == Outgoing::Kind::StateFrame) {
                ++stateFrames;
                ASSERT_EQ(wire::classify(out.bytes), wire::DatagramKind::StateFrame);
            }
            EXPECT_EQ(wire::unitGroupOf(static_cast<std::uint8_t>(out.bytes[0])), out.group);
            std::array<std::int16_t, 24> states{};
            wire::applyStateWord(states, out.bytes);
            for (int k = 0; k < 8; ++k) {
                EXPECT_EQ(states[8 * out.group + k], out.states[k]);
                statesSeen.insert(out.states[k]);
            }
            groups.push_back(out.group);
            break;
        }
        }
    }
    // One list each second from 0 to 60 s inclusive gives 61.
    EXPECT_EQ(lists, 61);
    EXPECT_GT(audio, 20 * 25); // talk spurts fill more than half the time
    EXPECT_GT(stateFrames, 5 * 10);
    EXPECT_GT(withDelay, audio / 10);
    EXPECT_LT(withDelay, audio / 2);
    // Audio and state frames together cycle through groups 0, 1, 2.
    for (std::size_t i = 1; i < groups.size(); ++i)
        ASSERT_EQ(groups[i], (groups[i - 1] + 1) % 3);
    for (const int s : {1, 2, 3, 4, 5, 6, 7})
        EXPECT_TRUE(statesSeen.count(s)) << "state " << s << " never sent";

    // A unit that covered more than 60 map units counts as moved; the rest with a position count
    // as parked.
    int moved = 0, parked = 0, withoutPosition = 0;
    for (int i = 0; i < 24; ++i) {
        if (!lastAt[i])
            ++withoutPosition;
        else
            (travelled[i] > 60 ? moved : parked) += 1;
    }
    EXPECT_EQ(withoutPosition, 2);
    EXPECT_GE(moved, 15);
    EXPECT_GE(parked, 3);
}

TEST(TrafficPlan, UnbrokenAudioAtAFastRateSendsEveryFrameInTurn)
{
    const auto parsed = parseOptions(
        {"--push", "127.0.0.1:5902", "--audio-rate", "20000", "--audio-dump", "d.bin"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->audioRate, 20000.0);
    EXPECT_EQ(parsed.options->audioDumpPath, "d.bin");
    // Rejected rates: zero, negative, not a number, and too large.
    for (const char *bad : {"0", "-5", "fast", "1e9"})
        EXPECT_FALSE(parseOptions({"--answer-polls", "--audio-rate", bad}).options) << bad;

    const RoadNetwork network(builtInRoads());
    TrafficPlan plan(network, std::make_unique<ToneSequence>(), 1, kDefaultTimeLapse);
    plan.setUnbrokenAudio(4000);
    int audio = 0, lists = 0, other = 0;
    for (int tick = 0; tick <= 200; ++tick) // 2 s in 10 ms steps
        for (const auto &out : plan.due(tick * 0.01)) {
            audio += out.kind == Outgoing::Kind::AudioFrame;
            lists += out.kind == Outgoing::Kind::UnitList;
            other += out.kind == Outgoing::Kind::StateFrame;
        }
    // 4000 frames a second for 2 s, plus the frame at t = 0; a tolerance of 1 allows for the last
    // frame.
    EXPECT_NEAR(audio, 2 * 4000 + 1, 1); // from t = 0 to t = 2 inclusive
    // Lists go out at 0, 1 and 2 s.
    EXPECT_EQ(lists, 3);
    EXPECT_EQ(other, 0) << "no pause between talk spurts";
}
