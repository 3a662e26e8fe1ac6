#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

// The datagrams the demo server sends besides audio frames (which audio/adpcm_encoder.h
// builds), and the choice of each frame's status byte.
namespace kestrovin::demo {

// "U" followed by the 24 unit entries of 24 characters: 577 bytes.
std::string unitListDatagram(const std::array<std::string, 24> &entries);

// Status byte below 53, then the big-endian 24-bit state word: 4 bytes.
std::string stateFrameDatagram(std::uint8_t status, std::uint32_t stateWord);

// The port as decimal text, e.g. "5950".
std::string portMessageDatagram(std::uint16_t port);

// Picks status bytes so that a frame for a unit group either carries the current delay
// (64 + delay, whose remainder modulo 3 is the group) or none (a value below 53 with that
// remainder). Only frames of the group that matches delay modulo 3 can carry it.
class StatusByteChooser
{
public:
    static constexpr int kMinDelay = 2; // 25 ms units
    static constexpr int kMaxDelay = 12;

    explicit StatusByteChooser(std::uint32_t seed) : m_rng(seed) {}

    // A random step of the reported delay, kept within kMinDelay..kMaxDelay.
    void driftDelay();
    int delay() const { return m_delay; }

    std::uint8_t forAudioFrame(int group);
    std::uint8_t forStateFrame(int group);

private:
    std::uint8_t withoutDelay(int group);

    std::mt19937 m_rng;
    int m_delay = 6;
};

} // namespace kestrovin::demo
