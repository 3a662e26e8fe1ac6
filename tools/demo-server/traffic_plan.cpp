/*
 * Turns time in seconds into the datagrams due by then. due drains every event up to t, merging
 * unit lists with group frames. The kind of group frame depends on whether a talk spurt is
 * running. Spurts and gaps alternate with random lengths. A spurt chooses a talker in the fleet
 * and a gap clears it. Every unit list after the first advances the fleet and drifts the delay.
 * The fleet, the status chooser and m_rng take seed, seed + 1 and seed + 2, so their random
 * streams differ.
 */
#include "tools/demo-server/traffic_plan.h"

#include "app/wire.h"
#include "base/number_reader.h"
#include "display/projection.h"

#include <limits>

namespace kestrovin::demo {
namespace {

// Spurts last 2 to 5 s and gaps 1 to 3 s, both drawn uniformly.
constexpr double kMinSpurt = 2.0;
constexpr double kMaxSpurt = 5.0;
constexpr double kMinGap = 1.0;
constexpr double kMaxGap = 3.0;

// The degrees an entry really says, read back the way the viewer reads it.
std::optional<std::pair<double, double>> entryDegrees(const std::string &entry)
{
    // Entries the viewer cannot place give no degrees, and the record then writes null for them.
    const auto position = map::unitPosition(map::calibrate(), entry);
    if (!position)
        return std::nullopt;
    const auto degrees = [](std::string_view field) {
        const double hundredths = *map::degreeMinutesToHundredths(readNumber(field));
        return hundredths / 100.0;
    };
    const std::string_view text(entry);
    // Latitude sits in characters 0-8 and longitude in 12-21; the values read are hundredths of a
    // degree.
    return std::pair{degrees(text.substr(0, 9)), degrees(text.substr(12, 10))};
}

} // namespace

TrafficPlan::TrafficPlan(const RoadNetwork &network, std::unique_ptr<SampleSource> audio,
                         std::uint32_t seed, double timeLapse)
    : m_fleet(network, seed, timeLapse), m_audio(std::move(audio)), m_status(seed + 1),
      m_rng(seed + 2)
{
}

void TrafficPlan::setUnbrokenAudio(double framesPerSecond)
{
    // A gap end of 0 makes the next frame start a spurt at once, and startSpurt gives it no end.
    m_unbroken = true;
    m_audioPeriod = 1.0 / framesPerSecond;
    m_gapEnd = 0;
}

std::vector<Outgoing> TrafficPlan::due(double t)
{
    std::vector<Outgoing> out;
    // Example: frames due from 10.0 and t = 12.5; both schedules jump to 12.5, so about one frame
    // goes out instead of fifty.
    if (t - m_nextFrame > kMaxLag || t - m_nextUnitList > kMaxLag) {
        // Stopped or starved for a while: carry on from now rather than send a burst.
        m_nextFrame = std::max(m_nextFrame, t);
        m_nextUnitList = std::max(m_nextUnitList, t);
    }
    for (;;) {
        const double nextEvent = std::min(m_nextUnitList, m_nextFrame);
        if (nextEvent > t)
            break;
        // On a tie the unit list goes first.
        if (m_nextUnitList <= m_nextFrame) {
            out.push_back(unitList(m_nextUnitList));
            m_nextUnitList += kUnitListPeriod;
            continue;
        }
        const double at = m_nextFrame;
        // Spurts switch only at a frame's due time, so that frame already has the new kind.
        if (m_inSpurt && at >= m_spurtEnd)
            endSpurt(at);
        else if (!m_inSpurt && at >= m_gapEnd)
            startSpurt(at);
        if (m_inSpurt) {
            out.push_back(audioFrame(at));
            // The period is kAudioPeriod unless setUnbrokenAudio changed it.
            m_nextFrame += m_audioPeriod;
        } else {
            out.push_back(stateFrame(at));
            m_nextFrame += kStatePeriod;
        }
    }
    return out;
}

void TrafficPlan::startSpurt(double at)
{
    m_inSpurt = true;
    m_spurtEnd = m_unbroken
                     ? std::numeric_limits<double>::infinity()
                     : at + std::uniform_real_distribution<double>(kMinSpurt, kMaxSpurt)(m_rng);
    m_fleet.setTalker(m_fleet.chooseTalker());
}

void TrafficPlan::endSpurt(double at)
{
    m_inSpurt = false;
    m_gapEnd = at + std::uniform_real_distribution<double>(kMinGap, kMaxGap)(m_rng);
    m_fleet.setTalker(std::nullopt);
}

Outgoing TrafficPlan::unitList(double at)
{
    // The first list shows the starting positions. Each later list moves the fleet one period on,
    // so the delay changes at most once a list.
    if (!m_firstList) {
        m_fleet.advance(kUnitListPeriod);
        m_status.driftDelay();
    }
    m_firstList = false;
    Outgoing out;
    out.kind = Outgoing::Kind::UnitList;
    out.at = at;
    std::array<std::string, kUnits> entries;
    for (int i = 0; i < kUnits; ++i) {
        entries[i] = m_fleet.entry(i);
        out.units[i].entry = entries[i];
        if (const auto degrees = entryDegrees(entries[i])) {
            out.units[i].lat = degrees->first;
            out.units[i].lon = degrees->second;
        }
    }
    out.bytes = unitListDatagram(entries);
    return out;
}

// Audio and state frames go round the three unit groups in turn.
Outgoing TrafficPlan::nextGroupFrame(Outgoing::Kind kind, double at)
{
    Outgoing out;
    out.kind = kind;
    out.at = at;
    out.group = m_nextGroup;
    // The rotation is shared by audio and state frames, so the kind switching mid-rotation never
    // restarts it.
    m_nextGroup = (m_nextGroup + 1) % 3;
    for (int k = 0; k < kGroupSize; ++k)
        out.states[k] = m_fleet.state(out.group * kGroupSize + k);
    return out;
}

Outgoing TrafficPlan::audioFrame(double at)
{
    Outgoing out = nextGroupFrame(Outgoing::Kind::AudioFrame, at);
    const int group = out.group;
    out.status = m_status.forAudioFrame(group);
    // Taken back from the byte, so it is empty whenever the byte carries no delay.
    out.delay = wire::delayOf(out.status);
    // Sized to one frame before reading, so the source fills exactly one frame. m_encoder keeps
    // its state from frame to frame.
    out.pcm.resize(adpcm::kDecodedPerFrame);
    m_audio->read(out.pcm);
    const auto frame = adpcm::buildAudioFrame(
        out.status, m_fleet.stateWord(group),
        std::span<const std::int16_t, adpcm::kDecodedPerFrame>(out.pcm.data(), out.pcm.size()),
        m_encoder);
    out.bytes.assign(frame.begin(), frame.end());
    return out;
}

Outgoing TrafficPlan::stateFrame(double at)
{
    Outgoing out = nextGroupFrame(Outgoing::Kind::StateFrame, at);
    out.status = m_status.forStateFrame(out.group);
    out.bytes = stateFrameDatagram(out.status, m_fleet.stateWord(out.group));
    return out;
}

} // namespace kestrovin::demo
