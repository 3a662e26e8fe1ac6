// A clip from the recording played while live listening plays: the two share the one sound
// output through the audio focus.
#include "audio/adpcm_encoder.h"
#include "audio/clip_playback.h"
#include "form_fixture.h"

#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <fstream>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

constexpr int kFrames = 200;                // 10 s of live audio, sent every 5 ms
constexpr int kClipFromFrame = 10;          // live playback is under way by then
constexpr std::size_t kClip = 4'000;        // samples
constexpr std::int16_t kClipFirst = 20'000; // the clip's samples count up from here
constexpr int kWaitMs = 60'000;

QByteArray audioFrame(int index, adpcm::AdpcmEncoder &encoder)
{
    std::array<std::int16_t, adpcm::kDecodedPerFrame> samples{};
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            3000 * std::sin((index * 500.0 + static_cast<double>(i)) * 2 * M_PI / 37));
    const auto bytes = adpcm::buildAudioFrame(0x40, 0, samples, encoder);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

class ClipFocus : public FormFixture
{
protected:
    void SetUp() override
    {
        listen = true;
        FormFixture::SetUp();
        wavePlatform.playback = FakeWavePlatform::Playback::Pumped;
        connect();
        ASSERT_TRUE(clipFolder.isValid());
        // A kept part of the recording holding the clip.
        clipPath = clipFolder.filePath(QStringLiteral("Wav8kHz-20260301-143000.wav")).toStdString();
        std::ofstream out(clipPath, std::ios::binary);
        const auto header = WavFile::header();
        out.write(reinterpret_cast<const char *>(header.data()), header.size());
        for (std::size_t i = 0; i < kClip; ++i) {
            const auto s = static_cast<std::int16_t>(kClipFirst + static_cast<int>(i));
            out.write(reinterpret_cast<const char *>(&s), 2);
        }
    }

    std::vector<std::int16_t> played() const
    {
        std::vector<std::int16_t> samples;
        for (const auto &buffer : wavePlatform.played) {
            const std::size_t at = samples.size();
            samples.resize(at + buffer.size() / 2);
            std::memcpy(samples.data() + at, buffer.data(), buffer.size());
        }
        return samples;
    }

    QTemporaryDir clipFolder;
    std::string clipPath;
    adpcm::AdpcmEncoder encoder;
};

} // namespace

TEST_F(ClipFocus, AClipMutesLiveListeningAndTheyNeverHoldTwoOutputs)
{
    ClipPlayback clip(wavePlatform, form->audioFocus());
    std::vector<ClipPlayer::End> ends;
    QObject::connect(&clip, &ClipPlayback::finished,
                     [&](ClipPlayer::End end, const QString &) { ends.push_back(end); });

    int next = 0;
    bool liveMutedDuringClip = true;
    QTimer device; // the sound device finishing buffers
    QObject::connect(&device, &QTimer::timeout, [&] { wavePlatform.finishOne(); });
    QTimer server; // the server sending frames; they may arrive inside a playback's waits
    QObject::connect(&server, &QTimer::timeout, [&] {
        if (next >= kFrames)
            return;
        if (next == kClipFromFrame) {
            QString message;
            EXPECT_TRUE(clip.play({{clipPath, 0, static_cast<std::int64_t>(kClip)}}, message))
                << message.toStdString();
        }
        const int index = next++;
        deliver({audioFrame(index, encoder)});
        // While the clip plays, nothing live reaches the engine.
        if (clip.isPlaying() && form->WStream && form->WStream->hasChunk(PlaybackHandOff::kStream))
            liveMutedDuringClip = false;
    });
    device.start(2);
    server.start(5);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return next >= kFrames && !ends.empty() && !form->WStream->playWaveRunning(); },
        kWaitMs));
    server.stop();
    device.stop();

    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], ClipPlayer::End::Played);
    EXPECT_EQ(wavePlatform.mostDevicesOpen, 1);
    EXPECT_TRUE(wavePlatform.breaches.empty()) << wavePlatform.breaches.front();
    EXPECT_TRUE(liveMutedDuringClip);

    // The clip was heard whole and unbroken, with live audio before it and after it.
    const std::vector<std::int16_t> all = played();
    const auto start = std::find(all.begin(), all.end(), kClipFirst);
    ASSERT_NE(start, all.end());
    ASSERT_GE(static_cast<std::size_t>(all.end() - start), kClip);
    for (std::size_t i = 0; i < kClip; ++i)
        ASSERT_EQ(start[static_cast<long>(i)], static_cast<std::int16_t>(kClipFirst + i)) << i;
    EXPECT_GT(start - all.begin(), 0);
    EXPECT_GT(all.end() - (start + kClip), 0) << "live listening did not come back";
    // Every frame was recorded, including those that came while the clip played.
    EXPECT_EQ(recording().size(), 44 + kFrames * 800);
}
