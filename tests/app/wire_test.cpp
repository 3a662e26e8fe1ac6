/*
 * Checks the wire helpers against fixed expectations: datagram classification by length and first
 * byte, splitting a status byte into an optional delay and a unit group, rewriting eight three-bit
 * unit states from a four-byte word, and reading and range-checking a decimal port. Each test is a
 * plain list of inputs and expected results with no shared state.
 */
#include "app/wire.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrovin;
using wire::DatagramKind;

namespace {

// Builds a datagram of the given length whose first byte is first and whose other bytes are fill;
// a zero length gives an empty string, since there is no byte to set.
std::string bytes(std::size_t length, char first, char fill = 'x')
{
    std::string d(length, fill);
    if (length > 0)
        d[0] = first;
    return d;
}

struct ClassifyCase
{
    const char *name;
    std::string datagram;
    DatagramKind kind;
};

TEST(Wire, ClassifiesInTheDispatchersOrder)
{
    // The table pins the precedence: a leading 'U' counts only at exactly 577 bytes and is dropped
    // at any other length, even 260; any other 260-byte datagram is audio whatever its first byte;
    // other datagrams of four or more bytes are state frames for first bytes up to '4' and port
    // messages for '5', 0x40 or 0xFF; three bytes or fewer are dropped.
    const ClassifyCase cases[] = {
        {"empty", "", DatagramKind::Dropped},
        {"unit list", bytes(577, 'U'), DatagramKind::UnitList},
        {"U too short", bytes(576, 'U'), DatagramKind::Dropped},
        {"U too long", bytes(578, 'U'), DatagramKind::Dropped},
        {"U of audio length", bytes(260, 'U'), DatagramKind::Dropped},
        {"short U", "U", DatagramKind::Dropped},
        {"audio frame", bytes(260, '\x40'), DatagramKind::AudioFrame},
        {"audio frame starting with a digit", bytes(260, '5'), DatagramKind::AudioFrame},
        {"audio frame starting with NUL", bytes(260, '\0', '\0'), DatagramKind::AudioFrame},
        {"port message", "5950", DatagramKind::PortMessage},
        {"port message with high first byte", bytes(100, '\xFF'), DatagramKind::PortMessage},
        {"state frame", std::string("\x31\x00\x00\x01", 4), DatagramKind::StateFrame},
        {"longest state frame first byte", bytes(4, '4'), DatagramKind::StateFrame},
        {"three bytes", "595", DatagramKind::Dropped},
        {"poll echo", "\xAA", DatagramKind::Dropped},
        {"577 bytes not U", bytes(577, '1'), DatagramKind::StateFrame},
        {"261 bytes", bytes(261, '\x40'), DatagramKind::PortMessage},
        {"largest datagram", bytes(65507, '\x01'), DatagramKind::StateFrame},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wire::classify(c.datagram), c.kind) << c.name;
}

TEST(Wire, StatusByteCarriesDelayAndGroup)
{
    // Delay is the byte's excess over 0x40, so 0xFF gives 191; below 0x40 there is no delay, yet a
    // group is still returned.
    EXPECT_EQ(wire::delayOf(0x40), 0);
    EXPECT_EQ(wire::unitGroupOf(0x40), 0);
    EXPECT_EQ(wire::delayOf(0xFF), 191);
    EXPECT_EQ(wire::unitGroupOf(0xFF), 2);
    EXPECT_EQ(wire::delayOf(0x05), std::nullopt);
    EXPECT_EQ(wire::unitGroupOf(0x05), 2);
    EXPECT_EQ(wire::unitGroupOf(0x31), 1);
}

TEST(Wire, StateWordReplacesOneGroupMostSignificantFirst)
{
    // Filled with 5 so units outside the rewritten group show as untouched; group 1 covers units 8
    // to 15, and the word's last three bits go to the group's last unit.
    std::array<std::int16_t, 24> states;
    states.fill(5);
    wire::applyStateWord(states, std::string("\x01\xFF\xFF\xFF", 4)); // group 1, all bits
    for (int u = 0; u < 24; ++u)
        EXPECT_EQ(states[u], u >= 8 && u < 16 ? 7 : 5) << u;

    wire::applyStateWord(states, std::string("\x02\x00\x00\x07", 4)); // group 2, value 7
    for (int u = 16; u < 23; ++u)
        EXPECT_EQ(states[u], 0) << u;
    EXPECT_EQ(states[23], 7);

    // 0b001'010'011'100'101'110'111'000 for units 0..7
    wire::applyStateWord(states, std::string("\x00\x29\xCB\xB8", 4));
    for (int u = 0; u < 8; ++u)
        EXPECT_EQ(states[u], (u + 1) % 8) << u;
}

TEST(Wire, PortMessagesFitSixteenBits)
{
    // The number is read from the front and trailing text is ignored; the expectations fit
    // rounding halves to even, so 5950.5 gives 5950 while 32767.5 gives 32768, which exceeds 32767
    // and yields nullopt like 70000 and the overflowing 9e99999. Redirect ports run from 5950 to
    // 5999.
    EXPECT_EQ(wire::portOf("5950"), 5950);
    EXPECT_EQ(wire::portOf("6000"), 6000);
    EXPECT_EQ(wire::portOf("5abc"), 5);
    EXPECT_EQ(wire::portOf("5950.5"), 5950);
    EXPECT_EQ(wire::portOf("32767.4"), 32767);
    EXPECT_EQ(wire::portOf("32767.5"), std::nullopt);
    EXPECT_EQ(wire::portOf("70000"), std::nullopt);
    EXPECT_EQ(wire::portOf("9e99999"), std::nullopt);
    EXPECT_EQ(wire::portOf("55-3"), 55);
    EXPECT_TRUE(wire::isRedirectPort(5950));
    EXPECT_TRUE(wire::isRedirectPort(5999));
    EXPECT_FALSE(wire::isRedirectPort(5949));
    EXPECT_FALSE(wire::isRedirectPort(6000));
}

} // namespace
