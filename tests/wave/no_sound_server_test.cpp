// The real output device when no sound server is running.
#include "fake_wave_platform.h"
#include "recording_message_box.h"
#include "wave/wave_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace kestrovin {
namespace {

using test::RecordingMessageBox;

TEST(NoSoundServer, WithoutASoundServerOpeningFailsAndTheDeviceStaysFree)
{
    // Point the sound stack at a server that is not there, before anything opens it.
    setenv("PULSE_SERVER", "unix:/nonexistent/kestrovin/native", 1);
    auto platform = makeSystemWavePlatform();
    RecordingMessageBox box;
    WaveStream stream(*platform, box, {});
    stream.SaveStreamBuffer(1, std::vector<std::uint8_t>(800, 0));
    const bool played = stream.PlayWave(0, 1);
    if (played)
        GTEST_SKIP() << "a sound device is reachable without a server on this machine";
    ASSERT_EQ(box.messages.size(), 1U);
    EXPECT_EQ(box.messages[0].text.rfind("Error In waveOutOpen rc=  ", 0), 0U)
        << box.messages[0].text;
    EXPECT_EQ(box.messages[0].caption, "KestrovinViewer");
    EXPECT_EQ(stream.PlayDeviceFree, kTrue);
    EXPECT_EQ(stream.readSlot(1), 0); // the chunk is still there for a later attempt
}

} // namespace
} // namespace kestrovin
