// Decoded audio played through the real output device into a sound server's null sink, and
// captured back from the sink's monitor.
#include "audio/adpcm.h"
#include "audio/adpcm_encoder.h"
#include "audio/clip_player.h"
#include "audio/playback_handoff.h"
#include "audio/wav_file.h"
#include "fake_wave_platform.h"
#include "recording_message_box.h"
#include "wave/wave_stream.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

extern char **environ;

namespace kestrovin {
namespace {

using namespace std::chrono_literals;
using test::RecordingMessageBox;

constexpr int kInputRate = 10000; // the server's audio, before resampling
constexpr int kRate = 8000;
constexpr int kFrames = 48;  // 2.4 s
constexpr int kSegment = 12; // frames per tone: 0.6 s
constexpr double kAmplitude = 8000.0;
constexpr double kTones[] = {440.0, 660.0, 440.0, 660.0};
constexpr auto kFrameTime = 50ms;
constexpr auto kLead = 300ms;                // how far the producer runs ahead of real time
constexpr auto kCaptureSettle = 2s;          // the sink needs this before its first stream
constexpr std::size_t kWindow = kRate / 100; // 10 ms

bool serverReachable(std::string &why)
{
    const char *server = std::getenv("PULSE_SERVER");
    if (server == nullptr || *server == '\0') {
        why = "PULSE_SERVER is not set; start a server with .ci/pulse.sh start";
        return false;
    }
    if (std::system("pactl info >/dev/null 2>&1") != 0) {
        why = std::string("no sound server answers at ") + server;
        return false;
    }
    return true;
}

// The decoded audio of 48 generated frames: tones of 440 and 660 Hz, encoded as the server
// does and decoded as the viewer does. One 800-byte buffer per frame.
std::vector<std::vector<std::uint8_t>> decodedTones(std::vector<std::int16_t> &samples)
{
    adpcm::AdpcmEncoder encoder;
    std::vector<std::vector<std::uint8_t>> buffers;
    double phase = 0.0;
    for (int f = 0; f < kFrames; ++f) {
        std::array<std::int16_t, adpcm::kDecodedPerFrame> input{};
        const double step = 2.0 * std::numbers::pi * kTones[f / kSegment] / kInputRate;
        for (auto &s : input) {
            s = static_cast<std::int16_t>(std::lround(kAmplitude * std::sin(phase)));
            phase += step;
        }
        const auto frame = adpcm::buildAudioFrame(0, 0, input, encoder);
        std::array<std::int16_t, adpcm::kOutputPerFrame> decoded{};
        EXPECT_TRUE(adpcm::decodeFrame(frame, decoded));
        std::vector<std::uint8_t> bytes;
        for (const std::int16_t s : decoded) {
            samples.push_back(s);
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
        }
        buffers.push_back(std::move(bytes));
    }
    return buffers;
}

// parec writing the default sink's monitor into a WAV file, stopped with SIGINT.
class Capture
{
public:
    explicit Capture(const std::filesystem::path &file)
    {
        const std::string path = file.string();
        const char *argv[] = {"parec",
                              "--latency-msec=10",
                              "-d",
                              "@DEFAULT_MONITOR@",
                              "--rate=8000",
                              "--channels=1",
                              "--format=s16le",
                              "--file-format=wav",
                              path.c_str(),
                              nullptr};
        if (posix_spawnp(&m_pid, "parec", nullptr, nullptr, const_cast<char **>(argv), environ) !=
            0)
            m_pid = -1;
    }
    ~Capture() { stop(); }
    bool running() const { return m_pid > 0; }
    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGINT);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

std::vector<std::int16_t> readWavSamples(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::size_t pos = 12; // past "RIFF", size, "WAVE"
    while (pos + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + static_cast<long>(pos),
                             bytes.begin() + static_cast<long>(pos) + 4);
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        if (id == "data") {
            std::vector<std::int16_t> samples((bytes.size() - pos - 8) / 2);
            std::memcpy(samples.data(), bytes.data() + pos + 8, samples.size() * 2);
            return samples;
        }
        pos += 8 + size;
    }
    return {};
}

double correlation(const std::vector<std::int16_t> &x, std::size_t offset,
                   const std::vector<std::int16_t> &ref)
{
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const double a = x[offset + i];
        const double b = ref[i];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

double rms(const std::int16_t *samples, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// Frequency from the rising zero crossings of a stretch of samples.
double frequency(const std::int16_t *samples, std::size_t count)
{
    int first = -1, last = -1, crossings = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * static_cast<double>(kRate) / (last - first);
}

TEST(RealAudio, DecodedFramesPlayThroughTheSoundServerWithoutAGap)
{
    std::string why;
    if (!serverReachable(why))
        GTEST_SKIP() << why;

    const auto dir =
        std::filesystem::temp_directory_path() / ("kestrovin-wave-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "capture.wav";

    std::vector<std::int16_t> reference;
    const auto buffers = decodedTones(reference);

    auto platform = makeSystemWavePlatform();
    RecordingMessageBox box;
    int loops = 0;
    PlaybackHandOff handOff([&] { ++loops; }, 0);
    PendingChunk pending;
    std::size_t next = 0;
    std::chrono::steady_clock::time_point start;
    WaveStream *engine = nullptr;
    // The owner's events: decoded buffers arrive in real time, kLead ahead of the device.
    auto feed = [&] {
        const auto due = std::chrono::steady_clock::now() - start + kLead;
        while (next < buffers.size() && kFrameTime * static_cast<int>(next) < due)
            handOff.QueueAudioBuffer(*engine, kTrue, pending, buffers[next++]);
    };
    WaveStream stream(*platform, box, [&] {
        feed();
        std::this_thread::sleep_for(2ms);
    });
    engine = &stream;

    Capture capture(file);
    ASSERT_TRUE(capture.running()) << "parec could not be started";
    std::this_thread::sleep_for(kCaptureSettle);

    // The first buffers arrive while the engine counts as busy, so that playback starts with
    // the lead in hand, as it does when audio has been arriving for a while.
    start = std::chrono::steady_clock::now();
    stream.Playing = kTrue;
    feed();
    stream.Playing = kFalse;
    handOff.StartPlayBack(stream);
    // Should the device ever run dry, later buffers start playback again (after a gap).
    while (next < buffers.size()) {
        feed();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(loops, 1) << "playback stopped and started again";
    EXPECT_EQ(stream.readSlot(1), stream.writeSlot(1)) << "chunks were left unplayed";
    EXPECT_EQ(pending.length, 0);
    EXPECT_TRUE(box.messages.empty()) << box.messages.front().text;
    EXPECT_EQ(stream.PlayDeviceFree, kTrue);

    std::this_thread::sleep_for(500ms);
    capture.stop();
    const auto captured = readWavSamples(file);
    std::filesystem::remove_all(dir);
    ASSERT_GT(captured.size(), reference.size());

    // Line the capture up with what was played: coarsely at the first loud sample, then at
    // the best correlation nearby.
    std::size_t onset = 0;
    while (onset < captured.size() && std::abs(captured[onset]) < kAmplitude / 4)
        ++onset;
    ASSERT_LT(onset + reference.size(), captured.size() + kRate / 10) << "no tone captured";
    double best = -1.0;
    std::size_t offset = 0;
    const std::size_t from = onset > kRate / 10 ? onset - kRate / 10 : 0;
    for (std::size_t lag = from; lag <= onset + kRate / 10; ++lag) {
        if (lag + reference.size() > captured.size())
            break;
        const double c = correlation(captured, lag, reference);
        if (c > best) {
            best = c;
            offset = lag;
        }
    }
    // A gap anywhere would shift everything after it and spoil the correlation.
    EXPECT_GT(best, 0.9);
    const double level =
        rms(captured.data() + offset, reference.size()) / rms(reference.data(), reference.size());
    EXPECT_NEAR(level, 1.0, 0.25);

    const std::size_t segment = reference.size() / std::size(kTones);
    const std::size_t margin = kRate / 50; // 20 ms
    for (std::size_t s = 0; s < std::size(kTones); ++s) {
        const double f =
            frequency(captured.data() + offset + s * segment + margin, segment - 2 * margin);
        EXPECT_NEAR(f, kTones[s], 5.0) << "segment " << s;
    }
    // No stretch of silence: every 10 ms carries at least half the level that was played.
    // The first 50 ms are left out: the monitor may start capturing a little late.
    for (std::size_t w = kRate / 20; w + kWindow <= reference.size(); w += kWindow) {
        ASSERT_GT(rms(captured.data() + offset + w, kWindow),
                  rms(reference.data() + w, kWindow) / 2)
            << "silence at " << w * 1000 / kRate << " ms";
    }
}

TEST(RealAudio, ResetLetsGoOfWrittenBuffersAtOnce)
{
    std::string why;
    if (!serverReachable(why))
        GTEST_SKIP() << why;

    auto platform = makeSystemWavePlatform();
    const WaveFormat format{kFormatPcm, 1, kRate, 2 * kRate, 2, 16, 0};
    std::unique_ptr<WaveOutput> device;
    ASSERT_EQ(platform->openOutput(format, device), mm::kNoError);
    EXPECT_EQ(platform->lastError(), 0);

    // Two seconds of audio each: far more than the device takes in at once.
    std::array<WaveHeader, 2> headers;
    std::vector<std::uint8_t> silence(4 * kRate, 0);
    for (WaveHeader &h : headers) {
        h.lpData = silence.data();
        h.dwBufferLength = static_cast<std::uint32_t>(silence.size());
        ASSERT_EQ(device->prepareHeader(h), mm::kNoError);
        ASSERT_EQ(device->write(h), mm::kNoError);
    }
    EXPECT_EQ(device->write(headers[0]), mm::kStillPlaying);
    EXPECT_EQ(device->close(), mm::kStillPlaying);
    EXPECT_EQ(device->unprepareHeader(headers[1]), mm::kStillPlaying);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(device->reset(), mm::kNoError);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    for (WaveHeader &h : headers) {
        EXPECT_EQ(h.dwFlags.load(), kHeaderPrepared | kHeaderDone);
        EXPECT_EQ(device->unprepareHeader(h), mm::kNoError);
    }
    EXPECT_EQ(device->close(), mm::kNoError);
}

TEST(RealAudio, AClipFromTheRecordingPlaysThroughTheSoundServerAsRecorded)
{
    std::string why;
    if (!serverReachable(why))
        GTEST_SKIP() << why;

    const auto dir =
        std::filesystem::temp_directory_path() / ("kestrovin-clip-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto part = dir / "Wav8kHz.wav";
    const auto file = dir / "capture.wav";

    // A recording part holding decoded tones, and a clip of it that starts past its first tone.
    std::vector<std::int16_t> recorded;
    decodedTones(recorded);
    {
        std::ofstream out(part, std::ios::binary);
        const auto header = WavFile::header();
        out.write(reinterpret_cast<const char *>(header.data()), header.size());
        out.write(reinterpret_cast<const char *>(recorded.data()),
                  static_cast<std::streamsize>(recorded.size() * 2));
    }
    const std::size_t first = recorded.size() / std::size(kTones) / 2;
    const std::vector<std::int16_t> reference(recorded.begin() + static_cast<long>(first),
                                              recorded.end());

    auto platform = makeSystemWavePlatform();
    AudioFocus focus;
    ClipPlayer player(*platform, focus);
    std::vector<ClipPlayer::End> ends;
    std::string message;

    Capture capture(file);
    ASSERT_TRUE(capture.running()) << "parec could not be started";
    std::this_thread::sleep_for(kCaptureSettle);
    ASSERT_TRUE(player.play(
        {{part.string(), static_cast<std::int64_t>(first),
          static_cast<std::int64_t>(reference.size())}},
        [&](ClipPlayer::End end, const std::string &text) {
            ends.push_back(end);
            message = text;
        },
        message))
        << message;
    // The window's timer, ticking the player.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (player.isPlaying() && std::chrono::steady_clock::now() < limit) {
        player.tick();
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], ClipPlayer::End::Played) << message;

    std::this_thread::sleep_for(500ms);
    capture.stop();
    const auto captured = readWavSamples(file);
    std::filesystem::remove_all(dir);
    ASSERT_GT(captured.size(), reference.size());

    // Aligned at the best correlation near the first loud sample, the clip is there whole.
    std::size_t onset = 0;
    while (onset < captured.size() && std::abs(captured[onset]) < kAmplitude / 4)
        ++onset;
    double best = -1.0;
    std::size_t offset = 0;
    const std::size_t from = onset > kRate / 10 ? onset - kRate / 10 : 0;
    for (std::size_t lag = from; lag <= onset + kRate / 10; ++lag) {
        if (lag + reference.size() > captured.size())
            break;
        if (const double c = correlation(captured, lag, reference); c > best) {
            best = c;
            offset = lag;
        }
    }
    EXPECT_GT(best, 0.9);
    const double level =
        rms(captured.data() + offset, reference.size()) / rms(reference.data(), reference.size());
    EXPECT_NEAR(level, 1.0, 0.25);
    // No gap: every 10 ms after the first 50 carries at least half the level that was played.
    for (std::size_t w = kRate / 20; w + kWindow <= reference.size(); w += kWindow) {
        ASSERT_GT(rms(captured.data() + offset + w, kWindow),
                  rms(reference.data() + w, kWindow) / 2)
            << "silence at " << w * 1000 / kRate << " ms";
    }
}

} // namespace
} // namespace kestrovin
