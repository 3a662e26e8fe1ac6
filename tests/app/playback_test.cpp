#include "display/picture_box.h"
#include "form_fixture.h"

#include "audio/adpcm_encoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

// An audio frame whose decoded samples are a tone that differs from frame to frame.
QByteArray audioFrame(int index, adpcm::AdpcmEncoder &encoder)
{
    std::array<std::int16_t, adpcm::kDecodedPerFrame> samples{};
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            5000 * std::sin((index * 500.0 + static_cast<double>(i)) * 2 * M_PI / 37));
    const auto bytes = adpcm::buildAudioFrame(0x40, 0, samples, encoder);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Live playback as the window runs it once the playback switch is on (nothing in the shipped
// program turns it on): the hand-off feeds stream 1, StartPlayBack plays it while the window's
// events keep arriving, and closing the window mid-playback winds everything down cleanly.
class Playback : public FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        wavePlatform.playback = test::FakeWavePlatform::Playback::Pumped;
        form->PlaybackEnabled = kTrue;
        connect();
    }

    QByteArray frame(int index) { return audioFrame(index, m_encoder); }

    QByteArray recordedAudio() { return recording().mid(44); }

    static QByteArray joined(const std::vector<std::vector<std::uint8_t>> &buffers)
    {
        QByteArray all;
        for (const auto &buffer : buffers)
            all.append(reinterpret_cast<const char *>(buffer.data()),
                       static_cast<qsizetype>(buffer.size()));
        return all;
    }

private:
    adpcm::AdpcmEncoder m_encoder;
};

TEST_F(Playback, EverySampleIsPlayedOnceAndInOrderWhileFramesKeepArriving)
{
    int next = 0;
    QTimer device; // the sound device finishing buffers in real time
    QObject::connect(&device, &QTimer::timeout, [&] { wavePlatform.finishOne(); });
    device.start(2);
    QTimer server; // the server sending frames during playback
    QObject::connect(&server, &QTimer::timeout, [&] {
        if (next < 12)
            deliver({frame(next++)});
    });
    deliver({frame(next++)});
    EXPECT_EQ(form->PendingChunk.length, 400); // held back, nothing played yet
    EXPECT_EQ(wavePlatform.devicesOpen, 0);
    server.start(3);
    deliver({frame(next++)}); // joined with the held-back one: playback starts here
    server.stop();
    device.stop();

    EXPECT_EQ(form->controls().Picture2->shapeCount(), 0); // the cross is gone
    EXPECT_EQ(form->WStream->Playing, kFalse);
    EXPECT_EQ(form->WStream->PlayDeviceFree, kTrue);
    EXPECT_TRUE(wavePlatform.breaches.empty());
    // Every recorded sample was played once and in order, or still waits in stream 1's ring
    // (for the next playback, started by the next frame) or in the held-back buffer.
    const QByteArray played = joined(wavePlatform.played);
    const QByteArray recorded = recordedAudio();
    std::size_t waiting = 0;
    for (int slot = 0; slot < WaveStream::kSlotCount; ++slot)
        waiting += form->WStream->slotBytes(1, slot);
    EXPECT_GE(played.size(), 1600);
    EXPECT_EQ(static_cast<std::size_t>(played.size()) + waiting +
                  2 * static_cast<std::size_t>(form->PendingChunk.length),
              static_cast<std::size_t>(recorded.size()));
    EXPECT_EQ(played, recorded.left(played.size()));

    // The next frame starts a new playback that plays what waited.
    device.start(2);
    deliver({frame(next++)});
    device.stop();
    EXPECT_EQ(joined(wavePlatform.played),
              recordedAudio().left(recorded.size() + 800 - 2 * form->PendingChunk.length));
    EXPECT_TRUE(messageBox.messages.empty());
}

TEST_F(Playback, ClosingTheWindowDuringPlaybackWindsDownBeforeTheEngineGoes)
{
    int finished = 0;
    QTimer device;
    QObject::connect(&device, &QTimer::timeout, [&] {
        if (wavePlatform.finishOne() && ++finished == 1)
            form->close(); // the user closes the window while a chunk plays
        deliver({frame(finished + 10)});
    });
    device.start(2);
    deliver({frame(0), frame(1)});
    device.stop();

    EXPECT_EQ(form->WStream, nullptr); // released once PlayWave had returned
    EXPECT_EQ(wavePlatform.devicesOpen, 0);
    EXPECT_TRUE(wavePlatform.breaches.empty());
    EXPECT_EQ(socket.calls.last(), "Close");
}

// The window started with --listen: the switch is on from start-up and the sound indicator
// is the mute button.
class Listening : public Playback
{
protected:
    void SetUp() override
    {
        listen = true;
        Playback::SetUp();
        wavePlatform.playback = test::FakeWavePlatform::Playback::Instant;
    }

    void click() { form->Picture2_Click(); }
    PictureBox &indicator() { return *form->controls().Picture2; }
};

TEST(SoundIndicator, IsAMuteButtonOnlyWhenStartedToListen)
{
    struct Case
    {
        bool listen;
        Flag enabled;
        QString tip;
        int crossAfterClick; // shapes on the indicator after one click
    };
    for (const Case &c : {Case{false, kFalse, QString(), 2},
                          Case{true, kTrue, QStringLiteral("Live audio: on"), 2}}) {
        TestViewer viewer;
        viewer.listen = c.listen;
        viewer.createForm();
        viewer.form->Form_Load();
        PictureBox &indicator = *viewer.form->controls().Picture2;
        EXPECT_EQ(viewer.form->PlaybackEnabled, c.enabled) << c.listen;
        EXPECT_EQ(indicator.toolTip(), c.tip) << c.listen;
        EXPECT_EQ(indicator.shapeCount(), 2) << c.listen; // the cross until playback starts
        viewer.form->Picture2_Click();
        EXPECT_EQ(viewer.form->muted(), c.listen);
        EXPECT_EQ(indicator.shapeCount(), c.crossAfterClick) << c.listen;
    }
}

TEST_F(Listening, MutedAudioIsRecordedButNotPlayedAndComesBackOnUnmute)
{
    constexpr int kStart = MainForm::kListenPrerollFrames; // frames before playback starts
    int next = 0;
    auto deliverFrames = [&](int count) {
        for (int n = 0; n < count; ++n, ++next)
            deliver({frame(next)});
    };
    EXPECT_EQ(indicator().toolTip(), "Live audio: on");
    deliverFrames(kStart - 1);
    EXPECT_TRUE(wavePlatform.played.empty()); // the pre-roll is not complete yet
    deliverFrames(1);
    EXPECT_EQ(indicator().shapeCount(), 0); // playback started: the cross is gone
    const qsizetype playedBeforeMute = joined(wavePlatform.played).size();
    EXPECT_GE(playedBeforeMute, (kStart - 1) * 800);

    click();
    EXPECT_TRUE(form->muted());
    EXPECT_EQ(indicator().toolTip(), "Live audio: muted");
    EXPECT_EQ(indicator().shapeCount(), 2);
    const int mutedFrom = next;
    deliverFrames(8);
    tick(3); // not even the end of the spurt plays muted audio
    EXPECT_EQ(joined(wavePlatform.played).size(), playedBeforeMute);

    click();
    EXPECT_FALSE(form->muted());
    EXPECT_EQ(indicator().toolTip(), "Live audio: on");
    EXPECT_EQ(indicator().shapeCount(), 0);
    const int unmutedFrom = next;
    deliverFrames(kStart);
    EXPECT_GT(joined(wavePlatform.played).size(), playedBeforeMute);
    tick(2); // the spurt has ended: what was held back is played too

    const QByteArray recorded = recordedAudio();
    ASSERT_EQ(recorded.size(), next * 800); // every frame recorded, muted or not
    EXPECT_EQ(joined(wavePlatform.played),
              recorded.left(playedBeforeMute) + recorded.mid(unmutedFrom * 800));
    EXPECT_LE(playedBeforeMute, mutedFrom * 800);
    EXPECT_TRUE(messageBox.messages.empty());
}

TEST_F(Listening, MutingDuringPlaybackPlaysOutOnlyWhatTheDeviceHolds)
{
    wavePlatform.playback = test::FakeWavePlatform::Playback::Pumped;
    int next = 0;
    int ticks = 0;
    std::size_t playedAtMute = 0;
    std::size_t heldAtMute = 0;
    // One frame comes every tick and the device finishes a buffer (two frames) every fourth:
    // a backlog builds up in the ring.
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (++ticks % 4 == 0)
            wavePlatform.finishOne();
        if (next == 16 && !form->muted()) {
            click();
            playedAtMute = wavePlatform.played.size();
            heldAtMute = wavePlatform.held();
        }
        if (next < 24)
            deliver({frame(next++)});
    });
    clock.start(1);
    while (next < MainForm::kListenPrerollFrames)
        deliver({frame(next++)});
    clock.stop();

    ASSERT_TRUE(form->muted());
    EXPECT_GT(playedAtMute, 0U);
    EXPECT_LE(wavePlatform.played.size(), playedAtMute + heldAtMute);
    const QByteArray played = joined(wavePlatform.played);
    EXPECT_LE(played.size(), 16 * 800);
    EXPECT_EQ(played, recordedAudio().left(played.size()));
    EXPECT_EQ(form->WStream->Playing, kFalse);
    EXPECT_EQ(form->WStream->PlayDeviceFree, kTrue);
    EXPECT_FALSE(form->WStream->hasChunk(1));
    EXPECT_TRUE(wavePlatform.breaches.empty());
}

TEST_F(Listening, AMissingDeviceIsReportedOnceWhileTheViewerGoesOn)
{
    for (int attempt = 1; attempt <= 50; ++attempt)
        wavePlatform.failCall(test::WaveCall::OpenOutput, mm::kNoDriver, attempt);
    for (int n = 0; n < 40; ++n)
        deliver({frame(n)});

    ASSERT_EQ(messageBox.messages.size(), 1U);
    EXPECT_EQ(messageBox.messages[0].text.rfind("Error In waveOutOpen rc=  6 ", 0), 0U)
        << messageBox.messages[0].text;
    EXPECT_TRUE(form->handOff().deviceFailing());
    EXPECT_EQ(recordedAudio().size(), 40 * 800);
    // The frames that came while the device failed were not stored for a late play-out.
    EXPECT_FALSE(form->WStream->hasChunk(1));
    EXPECT_EQ(form->AudioIdleTicks, 0);
}

// A server that sends a backlog at once (after a network hiccup) and then goes on at the live
// rate, to a sound device that plays at that same rate: without a bound the backlog's whole
// length stays as delay for good. Simulated time, one step per turn of a 1 ms timer, moves
// the server and the device alike, so the two keep their pace whatever the machine's load.
TEST_F(Listening, AfterABurstLiveAudioCatchesUpWhileTheRecordingKeepsEveryFrame)
{
    wavePlatform.playback = test::FakeWavePlatform::Playback::Pumped;
    constexpr int kBurst = 200;
    constexpr int kStepMs = 10;
    constexpr int kFrameMs = 50;
    constexpr int kLiveMs = 5000; // of frames at the live rate after the burst
    constexpr std::size_t kBound =
        (MainForm::kListenPrerollFrames + MainForm::kListenLagLimitFrames) * 800;
    auto waiting = [&] {
        return form->WStream->queuedBytes(1) +
               2 * static_cast<std::size_t>(form->PendingChunk.length);
    };

    QByteArray expected; // the decoded audio of every frame sent
    int sent = 0;
    auto send = [&](int count) {
        QByteArrayList frames;
        for (int n = 0; n < count; ++n) {
            const QByteArray next = frame(sent++);
            std::array<std::int16_t, adpcm::kOutputPerFrame> samples;
            ASSERT_TRUE(adpcm::decodeFrame(
                std::span<const std::uint8_t, adpcm::kFrameBytes>(
                    reinterpret_cast<const std::uint8_t *>(next.constData()), adpcm::kFrameBytes),
                samples));
            const auto bytes = adpcm::toLittleEndian(samples);
            expected.append(reinterpret_cast<const char *>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
            frames << next;
        }
        deliver(frames);
    };

    int elapsedMs = 0;
    std::size_t worstAfterTwoSeconds = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] {
        elapsedMs += kStepMs;
        wavePlatform.play(std::chrono::milliseconds(kStepMs));
        if (elapsedMs >= 2000)
            worstAfterTwoSeconds = std::max(worstAfterTwoSeconds, waiting());
        if (elapsedMs <= kLiveMs && elapsedMs % kFrameMs == 0)
            send(1);
    });
    clock.start(1);
    send(kBurst);
    // A playback that ran dry returns early; the clock goes on until the live frames are in
    // and the device has played what it can.
    while (elapsedMs < kLiveMs + 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    clock.stop();

    EXPECT_LE(worstAfterTwoSeconds, kBound);
    ASSERT_EQ(recordedAudio(), expected); // every frame, whatever playback skipped

    // What was played is recorded audio in order: only the oldest was skipped, never
    // anything played twice or out of place.
    qsizetype at = 0;
    std::size_t playedBytes = 0;
    for (const auto &buffer : wavePlatform.played) {
        const QByteArray piece(reinterpret_cast<const char *>(buffer.data()),
                               static_cast<qsizetype>(buffer.size()));
        const qsizetype found = expected.indexOf(piece, at);
        ASSERT_GE(found, at) << "a played buffer is not the next recorded audio";
        at = found + piece.size();
        playedBytes += buffer.size();
    }
    const std::uint64_t skipped = form->handOff().droppedBytes();
    EXPECT_GE(skipped, static_cast<std::uint64_t>(kBurst * 800 - kBound));
    EXPECT_EQ(playedBytes + skipped + waiting(), static_cast<std::size_t>(expected.size()));
    EXPECT_EQ(indicator().toolTip(), QStringLiteral("Live audio: on\nSkipped to keep up: %1 s")
                                         .arg(static_cast<double>(skipped) / 16000, 0, 'f', 1));
    EXPECT_TRUE(wavePlatform.breaches.empty());
}

// The device fails to open and its message shows; while it shows, the user closes the window
// and more datagrams come in. The engine must outlive every playback loop, and nothing may
// reach it after the close.
TEST(PlaybackLifetime, WindowClosedWhileADeviceErrorShowsKeepsTheEngineUntilPlayWaveReturns)
{
    struct ActingBox final : MessageBoxService
    {
        std::function<void()> onShow;
        int shown = 0;
        void show(const std::string &, const std::string &) override
        {
            ++shown;
            if (onShow)
                onShow();
        }
    };
    TestViewer viewer;
    ActingBox box;
    FormServices services;
    services.socket = &viewer.socket;
    services.messageBox = &box;
    services.wavePlatform = &viewer.wavePlatform;
    services.workingFolder = viewer.folder.path();
    services.serverHost = QStringLiteral("ruzarozevarev");
    services.listen = true;
    services.startTimers = false;
    viewer.form = std::make_unique<MainForm>(services);
    MainForm &form = *viewer.form;
    form.Form_Load();
    form.Command1_Click();
    for (int attempt = 1; attempt <= 5; ++attempt)
        viewer.wavePlatform.failCall(test::WaveCall::OpenOutput, mm::kNoDriver, attempt);

    adpcm::AdpcmEncoder encoder;
    box.onShow = [&] {
        form.close();
        viewer.socket.deliver({audioFrame(2, encoder), audioFrame(3, encoder)});
    };
    for (int n = 0; n < MainForm::kListenPrerollFrames; ++n)
        viewer.socket.deliver({audioFrame(n + 10, encoder)});

    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(form.WStream, nullptr); // released, after PlayWave had returned
    EXPECT_EQ(viewer.wavePlatform.devicesOpen, 0);
}

TEST(PumpEvents, SleepsOutItsSliceWhenTheApplicationIsQuitting)
{
    QCoreApplication::exit(0); // from now on every event loop returns at once
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i)
        MainForm::pumpEvents();
    const qint64 elapsed = clock.elapsed();
    // Running the application's loop once more ends the quitting state for the other tests.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_GE(elapsed, 35) << "the waits spun instead of sleeping";
}

} // namespace
