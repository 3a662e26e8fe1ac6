#pragma once

#include "wave/identity_converter.h"
#include "wave/wave_platform.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrovin::test {

enum class WaveCall {
    OpenOutput,
    PrepareHeader,
    Write,
    UnprepareHeader,
    Reset,
    CloseOutput,
    OpenConverter,
    Size,
    PrepareConverterHeader,
    Convert,
    UnprepareConverterHeader,
    CloseConverter,
};

// A scripted output device and converter. The device plays a written buffer at once
// (Instant) or only when the test calls finishOne (Pumped), recording the bytes it played
// at that moment. Any call can be made to fail with any code. It also notes every breach of
// the device rules: writing a buffer it still holds, closing or being destroyed while it
// holds buffers (after which the owner would free memory the device still reads).
class FakeWavePlatform final : public WavePlatform
{
public:
    enum class Playback { Instant, Pumped };

    Playback playback = Playback::Instant;

    // The occurrence-th call (1-based) of that kind fails with code and system error.
    void failCall(WaveCall call, MmResult code, int occurrence = 1, std::int32_t systemError = 0);
    // Plays the oldest written buffer (Pumped); false when the device holds none.
    bool finishOne();
    // Lets the device play for this long at its own rate, 16,000 bytes a second (Pumped):
    // finishes every buffer whose end comes within it. Time with nothing to play is not
    // saved up.
    void play(std::chrono::milliseconds time);
    std::size_t held() const { return m_queue.size(); }

    std::vector<std::vector<std::uint8_t>> played; // each buffer as the device played it
    std::vector<WaveCall> calls;
    std::vector<std::string> breaches;
    int devicesOpen = 0;
    int mostDevicesOpen = 0; // the most outputs open at one time

    MmResult openOutput(const WaveFormat &format, std::unique_ptr<WaveOutput> &device) override;
    MmResult openConverter(const WaveFormat &source, const WaveFormat &destination,
                           std::unique_ptr<WaveConverter> &converter) override;
    std::int32_t lastError() const override { return m_lastError; }
    void setLastError(std::int32_t value) { m_lastError = value; }

    // Used by the fake device and converter.
    MmResult enter(WaveCall call);
    void queue(WaveHeader &header);
    void finishAll();
    bool holds(const WaveHeader &header) const;

    int count(WaveCall call) const;

private:
    std::map<std::pair<WaveCall, int>, std::pair<MmResult, std::int32_t>> m_failures;
    std::map<WaveCall, int> m_counts;
    std::deque<WaveHeader *> m_queue;
    std::size_t m_frontPlayedBytes = 0; // of the oldest buffer, by play()
    std::int32_t m_lastError = 0;
};

} // namespace kestrovin::test
