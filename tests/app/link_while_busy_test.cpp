// The link keeps going while the window is busy: a backlog of datagrams is taken in batches
// that let the timer and the repaints in between, and a playback that the timer starts does
// not stop the timer's own ticks (the polls, the watchdog).
#include "app/main_form.h"
#include "app/udp_socket_control.h"
#include "audio/adpcm.h"
#include "audio/adpcm_encoder.h"
#include "base/message_box.h"
#include "fake_wave_platform.h"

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
#include <memory>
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

// Stands in for the server on loopback: sends to the viewer and counts its polls.
class Peer
{
public:
    Peer() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
        sockaddr_in local = address(0);
        ::bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof local);
        socklen_t length = sizeof local;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&local), &length);
        m_port = ntohs(local.sin_port);
    }
    ~Peer() { ::close(m_fd); }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    quint16 port() const { return m_port; }
    bool send(const QByteArray &datagram, quint16 port) const
    {
        const sockaddr_in to = address(port);
        return ::sendto(m_fd, datagram.constData(), static_cast<std::size_t>(datagram.size()), 0,
                        reinterpret_cast<const sockaddr *>(&to), sizeof to) == datagram.size();
    }
    // Polls received so far.
    int polls()
    {
        char byte[2];
        while (::recv(m_fd, byte, sizeof byte, 0) == 1)
            ++m_polls;
        return m_polls;
    }

private:
    static sockaddr_in address(quint16 port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    int m_fd;
    quint16 m_port = 0;
    int m_polls = 0;
};

// A box the user answers after `waitMs`; the window's events run meanwhile, as under a
// modal box.
struct AnsweredBox final : MessageBoxService
{
    int waitMs = 0;
    int shown = 0;
    void show(const std::string &, const std::string &) override
    {
        ++shown;
        QTest::qWait(waitMs);
    }
};

// The window with the real socket control, bound off the server port (which the machine may
// use for something else) and connected without the button (which would bind that port).
struct LoopbackViewer
{
    QTemporaryDir folder;
    QtUdpSocketControl control;
    AnsweredBox box;
    test::FakeWavePlatform wavePlatform;
    std::unique_ptr<MainForm> form;

    LoopbackViewer(bool listen, bool startTimers, quint16 serverPort)
    {
        FormServices services;
        services.socket = &control;
        services.messageBox = &box;
        services.wavePlatform = &wavePlatform;
        services.workingFolder = folder.path();
        services.serverHost = QStringLiteral("127.0.0.1");
        services.listen = listen;
        services.startTimers = startTimers;
        form = std::make_unique<MainForm>(services);
        form->Form_Load();
        control.Close();
        control.setLocalPort(freePort());
        control.setRemotePort(serverPort);
        control.Bind();
        form->Connected = kTrue;
    }
};

// A server that has queued audio during an outage flushes it at once: the window must take
// it all, in order, without holding up its timers and repaints until the last frame.
TEST(LinkWhileBusy, ABacklogIsTakenInBatchesWithOtherEventsBetween)
{
    constexpr int kBacklog = 2000;
    Peer server;
    LoopbackViewer viewer(false, false, server.port());
    ASSERT_TRUE(viewer.folder.isValid());
    MainForm &form = *viewer.form;

    adpcm::AdpcmEncoder encoder;
    QByteArray expected;
    for (int f = 0; f < kBacklog; ++f) {
        const QByteArray frame = audioFrame(f, encoder);
        expected += decoded(frame);
        ASSERT_TRUE(server.send(frame, viewer.control.localPort()));
    }
    // The whole backlog waits for the window before it takes any of it.
    for (int i = 0; i < 500 && viewer.control.queueHighWater() < kBacklog; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(viewer.control.queueHighWater(), static_cast<quint64>(kBacklog));

    const auto framesRecorded = [&] { return (form.WavPos - 45) / 800; };
    std::vector<int> seenByTimer;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { seenByTimer.push_back(framesRecorded()); });
    other.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return framesRecorded() == kBacklog; }, 30000))
        << framesRecorded();
    other.stop();

    // The timer ran while the backlog was taken, and the work between two of its runs did
    // not grow as the backlog went on.
    seenByTimer.push_back(kBacklog);
    const auto first =
        std::find_if(seenByTimer.begin(), seenByTimer.end(), [](int n) { return n > 0; });
    ASSERT_LT(*first, kBacklog) << "the timer did not run while the backlog was taken";
    int mostBetweenRuns = 0;
    for (auto n = first + 1; n != seenByTimer.end(); ++n)
        mostBetweenRuns = std::max(mostBetweenRuns, *n - *(n - 1));
    EXPECT_LE(mostBetweenRuns, 2 * *first) << "first run after " << *first << " frames";
    form.Form_Unload();
    QFile file(viewer.folder.filePath(QString::fromLatin1(MainForm::kRecordingFileName)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().mid(44) == expected); // every frame once, in order
    EXPECT_EQ(viewer.control.droppedDatagrams(), 0U);
}

// The end of a talk spurt is played from the timer's tick. While that playback runs (the
// next spurt may keep it going for minutes), or while the device's error box waits for the
// user, the timer must go on polling: the server stops sending to a viewer that does not poll.
TEST(LinkWhileBusy, TheTimerGoesOnPollingWhileAPlaybackItStartedRuns)
{
    for (const bool deviceFails : {false, true}) {
        SCOPED_TRACE(deviceFails ? "device error box" : "playback");
        Peer server;
        LoopbackViewer viewer(true, true, server.port());
        ASSERT_TRUE(viewer.folder.isValid());
        MainForm &form = *viewer.form;
        test::FakeWavePlatform &wavePlatform = viewer.wavePlatform;
        wavePlatform.playback = test::FakeWavePlatform::Playback::Pumped;
        if (deviceFails)
            wavePlatform.failCall(test::WaveCall::OpenOutput, mm::kNoDriver, 1);
        viewer.box.waitMs = 600;

        // Fewer frames than the pre-roll: the timer's tick at the end of the spurt plays them.
        adpcm::AdpcmEncoder encoder;
        for (int f = 0; f < 2; ++f)
            ASSERT_TRUE(server.send(audioFrame(f, encoder), viewer.control.localPort()));

        // Polls sent while the playback (or its error box) holds the tick that started it.
        int pollsAtStart = -1;
        int pollsDuring = -1;
        QElapsedTimer since;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const bool busy = form.handOff().isPlaying() || viewer.box.shown > 0;
            if (pollsAtStart < 0 && busy) {
                pollsAtStart = server.polls();
                since.start();
            } else if (pollsAtStart >= 0 && pollsDuring < 0 && since.elapsed() >= 500) {
                pollsDuring = server.polls() - pollsAtStart;
            }
            if (pollsDuring >= 0)
                wavePlatform.finishOne(); // now let the playback end
        });
        watch.start(5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pollsDuring >= 0 && !form.handOff().isPlaying(); },
                                    10000));
        watch.stop();
        EXPECT_GE(pollsDuring, 3) << "the timer stood still while its playback ran";
        EXPECT_EQ(viewer.box.shown, deviceFails ? 1 : 0);
        EXPECT_EQ(form.WavPos, 45 + 2 * 800);
        form.Form_Unload();
    }
}

// The sound device fails as live playback starts, and its box waits for the user while the
// server goes on sending: every frame is recorded once, in order, box or not.
TEST(LinkWhileBusy, FramesArrivingUnderTheDeviceErrorBoxAreRecordedInOrder)
{
    constexpr int kFrames = 30;
    Peer server;
    LoopbackViewer viewer(true, true, server.port());
    ASSERT_TRUE(viewer.folder.isValid());
    MainForm &form = *viewer.form;
    viewer.wavePlatform.failCall(test::WaveCall::OpenOutput, mm::kNoDriver, 1);
    viewer.box.waitMs = 800;

    adpcm::AdpcmEncoder encoder;
    QByteArray expected;
    int sent = 0;
    QTimer sender;
    QObject::connect(&sender, &QTimer::timeout, [&] {
        if (sent == kFrames)
            return;
        const QByteArray frame = audioFrame(sent++, encoder);
        expected += decoded(frame);
        server.send(frame, viewer.control.localPort());
    });
    sender.start(20); // the box comes up with the pre-roll's last frame and stays for 40 frames
    const auto framesRecorded = [&] { return (form.WavPos - 45) / 800; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return framesRecorded() == kFrames; }, 10000))
        << framesRecorded();
    sender.stop();
    EXPECT_EQ(viewer.box.shown, 1);
    form.Form_Unload();
    QFile file(viewer.folder.filePath(QString::fromLatin1(MainForm::kRecordingFileName)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().mid(44) == expected);
}

// The window is closed while the playback that a tick started runs; when the playback has
// wound down the tick goes on, and its watchdog must not bind the socket again.
TEST(LinkWhileBusy, ATickWhoseWindowClosedDuringItsPlaybackBindsNothing)
{
    Peer server;
    LoopbackViewer viewer(true, false, server.port());
    ASSERT_TRUE(viewer.folder.isValid());
    MainForm &form = *viewer.form;
    viewer.wavePlatform.playback = test::FakeWavePlatform::Playback::Pumped;
    adpcm::AdpcmEncoder encoder;
    ASSERT_TRUE(server.send(audioFrame(0, encoder), viewer.control.localPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.WavPos == 45 + 800; }, 5000));

    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (form.handOff().isPlaying())
            form.close();
        viewer.wavePlatform.finishOne();
    });
    closer.start(5);
    form.Timer1_Timer();
    form.RxIdleTicks = 100; // the watchdog is due on the tick that plays the spurt's end
    form.Timer1_Timer();
    closer.stop();

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.WStream, nullptr); // the playback ran, and the close let the engine go
    EXPECT_EQ(viewer.control.receiveBufferBytes(), 0) << "bound again after the close";
}

} // namespace
