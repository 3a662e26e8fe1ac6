// The link keeps going while the window is busy: a backlog of datagrams is taken in batches
// that let the timer and the repaints in between, and a playback that the timer starts does
// not stop the timer's own ticks (the polls, the watchdog).
#include "app/main_form.h"
#include "app/udp_socket_control.h"
#include "audio/adpcm.h"
#include "audio/adpcm_encoder.h"
#include "base/message_box.h"
#include "fake_socket.h"
#include "fake_wave_platform.h"
#include "recording_message_box.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace kestrovin;

namespace {

QByteArray audioFrame(int index, adpcm::AdpcmEncoder &encoder)
{
    std::array<std::int16_t, adpcm::kDecodedPerFrame> samples{};
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            4000 * std::sin((index * 400.0 + static_cast<double>(i)) * 2 * M_PI / 29));
    const auto bytes = adpcm::buildAudioFrame(0x40, 0, samples, encoder);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

QByteArray decoded(const QByteArray &frame)
{
    std::array<std::int16_t, adpcm::kOutputPerFrame> samples{};
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(frame.constData());
    adpcm::decodeFrame(std::span<const std::uint8_t, adpcm::kFrameBytes>(bytes, adpcm::kFrameBytes),
                       samples);
    const auto le = adpcm::toLittleEndian(samples);
    return QByteArray(reinterpret_cast<const char *>(le.data()), static_cast<qsizetype>(le.size()));
}

quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// A server that has queued audio during an outage flushes it at once: the window must take
// it all, in order, without holding up its timers and repaints until the last frame.
TEST(LinkWhileBusy, ABacklogIsTakenInBatchesWithOtherEventsBetween)
{
    constexpr int kBacklog = 2000;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtUdpSocketControl control;
    kestrovin::testing::RecordingMessageBox messageBox;
    test::FakeWavePlatform wavePlatform;
    FormServices services;
    services.socket = &control;
    services.messageBox = &messageBox;
    services.wavePlatform = &wavePlatform;
    services.workingFolder = folder.path();
    services.serverHost = QStringLiteral("127.0.0.1");
    services.startTimers = false;
    MainForm form(services);
    form.Form_Load();
    control.Close(); // off the server port, which the machine may use for something else
    control.setLocalPort(freePort());
    ASSERT_TRUE(control.Bind());
    form.Connected = kTrue;

    adpcm::AdpcmEncoder encoder;
    QByteArray expected;
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(control.localPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int f = 0; f < kBacklog; ++f) {
        const QByteArray frame = audioFrame(f, encoder);
        expected += decoded(frame);
        ASSERT_EQ(::sendto(sender, frame.constData(), static_cast<std::size_t>(frame.size()), 0,
                           reinterpret_cast<const sockaddr *>(&to), sizeof to),
                  frame.size());
    }
    ::close(sender);
    // The whole backlog waits for the window before it takes any of it.
    for (int i = 0; i < 500 && control.queueHighWater() < kBacklog; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(control.queueHighWater(), static_cast<quint64>(kBacklog));

    const auto framesRecorded = [&] { return (form.WavPos - 45) / 800; };
    std::vector<int> seenByTimer;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { seenByTimer.push_back(framesRecorded()); });
    other.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return framesRecorded() == kBacklog; }, 30000))
        << framesRecorded();
    other.stop();

    EXPECT_TRUE(std::any_of(seenByTimer.begin(), seenByTimer.end(), [](int n) {
        return n > 0 && n < kBacklog;
    })) << "the timer did not run while the backlog was taken";
    form.Form_Unload();
    QFile file(folder.filePath(QString::fromLatin1(MainForm::kRecordingFileName)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().mid(44) == expected); // every frame once, in order
    EXPECT_EQ(control.droppedDatagrams(), 0U);
}

// The end of a talk spurt is played from the timer's tick. While that playback runs (the
// next spurt may keep it going for minutes, or the device's error box may wait for the user)
// the timer must go on polling: the server stops sending to a viewer that does not poll.
TEST(LinkWhileBusy, TheTimerGoesOnPollingWhileAPlaybackItStartedRuns)
{
    for (const bool deviceFails : {false, true}) {
        SCOPED_TRACE(deviceFails ? "device error box" : "playback");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        kestrovin::testing::FakeSocket socket;
        test::FakeWavePlatform wavePlatform;
        wavePlatform.playback = test::FakeWavePlatform::Playback::Pumped;
        if (deviceFails)
            wavePlatform.failCall(test::WaveCall::OpenOutput, mm::kNoDriver, 1);

        // A box that waits for the user, who takes 600 ms to answer.
        struct WaitingBox final : MessageBoxService
        {
            int shown = 0;
            void show(const std::string &, const std::string &) override
            {
                ++shown;
                QTest::qWait(600);
            }
        } box;

        FormServices services;
        services.socket = &socket;
        services.messageBox = &box;
        services.wavePlatform = &wavePlatform;
        services.workingFolder = folder.path();
        services.serverHost = QStringLiteral("127.0.0.1");
        services.listen = true;
        MainForm form(services); // with its timers running
        form.Form_Load();
        form.Command1_Click();

        adpcm::AdpcmEncoder encoder;
        // Fewer frames than the pre-roll: the timer's tick at the end of the spurt plays them.
        socket.deliver({audioFrame(0, encoder), audioFrame(1, encoder)});
        ASSERT_EQ(form.handOff().isPlaying(), false);

        // Polls sent while the playback (or its error box) holds the tick that started it.
        int pollsAtStart = -1;
        int pollsDuring = -1;
        QElapsedTimer since;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const bool busy = form.handOff().isPlaying() || box.shown > 0;
            if (pollsAtStart < 0 && busy) {
                pollsAtStart = static_cast<int>(socket.sent.size());
                since.start();
            } else if (pollsAtStart >= 0 && pollsDuring < 0 && since.elapsed() >= 500) {
                pollsDuring = static_cast<int>(socket.sent.size()) - pollsAtStart;
            }
            if (pollsDuring >= 0)
                wavePlatform.finishOne(); // now let the playback end
        });
        watch.start(5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pollsDuring >= 0 && !form.handOff().isPlaying(); },
                                    10000));
        watch.stop();
        EXPECT_GE(pollsDuring, 3) << "the timer stood still while its playback ran";
        EXPECT_EQ(box.shown, deviceFails ? 1 : 0);
        form.Form_Unload();
    }
}

} // namespace
