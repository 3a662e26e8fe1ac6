#pragma once

#include "audio/adpcm_encoder.h"
#include "tools/demo-server/audio_source.h"
#include "tools/demo-server/fleet.h"
#include "tools/demo-server/frame_builder.h"
#include "tools/demo-server/traffic_record.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the demo server sends and when, in seconds since its start: a unit list every second;
// during talk spurts an audio frame every 50 ms, between them a state frame every 200 ms;
// frames go round the three unit groups. Qt-free and deterministic for a seed, so it can be
// run on simulated time.
namespace kestrovin::demo {

struct Outgoing
{
    enum class Kind { UnitList, AudioFrame, StateFrame };
    Kind kind = Kind::UnitList;
    double at = 0; // seconds since start at which it fell due
    std::string bytes;
    // Unit list
    std::array<RecordedUnit, kUnits> units;
    // Audio and state frames
    std::uint8_t status = 0;
    std::optional<int> delay;
    int group = 0;
    std::array<std::uint8_t, kGroupSize> states{};
    std::vector<std::int16_t> pcm; // audio frames: the 500 samples at 10 kHz that were encoded
};

class TrafficPlan
{
public:
    static constexpr double kUnitListPeriod = 1.0;
    static constexpr double kAudioPeriod = 0.05;
    static constexpr double kStatePeriod = 0.2;
    static constexpr double kFirstSpurtAt = 1.5;
    static constexpr double kMaxLag = 1.0; // further behind than this, the plan skips ahead

    TrafficPlan(const RoadNetwork &network, std::unique_ptr<SampleSource> audio, std::uint32_t seed,
                double timeLapse);

    // From now on one unbroken talk spurt, with this many audio frames a second.
    void setUnbrokenAudio(double framesPerSecond);

    // Every datagram due up to and including t, in order.
    std::vector<Outgoing> due(double t);

    const Fleet &fleet() const { return m_fleet; }

private:
    Outgoing unitList(double at);
    Outgoing audioFrame(double at);
    Outgoing stateFrame(double at);
    Outgoing nextGroupFrame(Outgoing::Kind kind, double at);
    void startSpurt(double at);
    void endSpurt(double at);

    Fleet m_fleet;
    std::unique_ptr<SampleSource> m_audio;
    adpcm::AdpcmEncoder m_encoder;
    StatusByteChooser m_status;
    std::mt19937 m_rng;
    double m_nextUnitList = 0;
    double m_nextFrame = 0;
    double m_spurtEnd = 0;
    double m_gapEnd = kFirstSpurtAt;
    bool m_inSpurt = false;
    double m_audioPeriod = kAudioPeriod;
    bool m_unbroken = false;
    int m_nextGroup = 0;
    bool m_firstList = true;
};

} // namespace kestrovin::demo
