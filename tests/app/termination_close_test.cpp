#include "audio/adpcm.h"
#include "audio/adpcm_encoder.h"
#include "form_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

quint32 le32(const QByteArray &data, int offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(data[offset + i]);
    return value;
}

// Audio frame number n: a tone whose phase moves from frame to frame, so that every frame's
// audio differs.
QByteArray audioFrame(int n, adpcm::AdpcmEncoder &encoder)
{
    std::array<std::int16_t, adpcm::kDecodedPerFrame> samples{};
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            6000 * std::sin((n * 500.0 + static_cast<double>(i)) * 2 * M_PI * 440 / 10000));
    const auto bytes = adpcm::buildAudioFrame(0x40, 0, samples, encoder);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

QByteArray decoded(const QByteArray &frame)
{
    std::array<std::int16_t, adpcm::kOutputPerFrame> samples;
    EXPECT_TRUE(adpcm::decodeFrame(
        std::span<const std::uint8_t, adpcm::kFrameBytes>(
            reinterpret_cast<const std::uint8_t *>(frame.constData()), adpcm::kFrameBytes),
        samples));
    const auto bytes = adpcm::toLittleEndian(samples);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Sizes in the header agree with the audio that follows it.
void expectFinished(const QByteArray &file)
{
    ASSERT_GE(file.size(), 44);
    EXPECT_EQ(le32(file, 4), static_cast<quint32>(file.size() - 8));
    EXPECT_EQ(le32(file, 40), static_cast<quint32>(file.size() - 44));
}

QByteArray recordingIn(const TestViewer &viewer)
{
    QFile file(viewer.folder.filePath(QString::fromLatin1(MainForm::kRecordingFileName)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Audio frames that reached the socket but not yet the window when it closes are recorded
// before the file is finished, in their order, and before the socket goes; datagrams of the
// other kinds change nothing then. Not connected, nothing is recorded, as at any other time.
TEST(Close, AudioWaitingAtTheSocketIsRecordedBeforeTheFileIsFinished)
{
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        TestViewer viewer;
        viewer.createForm();
        viewer.form->Form_Load();
        if (connected)
            viewer.form->Command1_Click();
        adpcm::AdpcmEncoder encoder;
        const QByteArray first = audioFrame(0, encoder);
        viewer.socket.deliver({first});
        const QByteArrayList waiting{audioFrame(1, encoder), stateFrame(0, 0x7FFFFF),
                                     audioFrame(2, encoder), audioFrame(3, encoder)};
        for (const QByteArray &datagram : waiting)
            viewer.socket.incoming.push_back(datagram); // arrived; the window was not told yet
        const auto statesBefore = viewer.form->UnitState;

        viewer.form->close();

        const QByteArray file = recordingIn(viewer);
        expectFinished(file);
        const QByteArray expected =
            decoded(first) + decoded(waiting[0]) + decoded(waiting[2]) + decoded(waiting[3]);
        EXPECT_EQ(file.mid(44), connected ? expected : QByteArray());
        EXPECT_EQ(viewer.form->UnitState, statesBefore);
        EXPECT_EQ(viewer.socket.calls.last(), "Close");
    }
}

// A flood that goes on at the close does not hold it up for long: the window records for a
// limited time, then closes with a finished file.
TEST(CloseDuringAFlood, RecordsForALimitedTimeAndFinishesTheFile)
{
    TestViewer viewer;
    std::int64_t nowMs = 0;
    FormServices services;
    services.socket = &viewer.socket;
    services.messageBox = &viewer.messageBox;
    services.wavePlatform = &viewer.wavePlatform;
    services.workingFolder = viewer.folder.path();
    services.serverHost = QStringLiteral("ruzarozevarev");
    services.startTimers = false;
    services.nowMs = [&] { return nowMs++; }; // every look at the clock takes a millisecond
    viewer.form = std::make_unique<MainForm>(services);
    viewer.form->Form_Load();
    viewer.form->Command1_Click();
    adpcm::AdpcmEncoder encoder;
    const QByteArray frame = audioFrame(0, encoder);
    constexpr std::size_t kFlood = 20000;
    for (std::size_t n = 0; n < kFlood; ++n)
        viewer.socket.incoming.push_back(frame);

    viewer.form->close();

    const QByteArray recorded = recordingIn(viewer);
    expectFinished(recorded);
    const auto frames = static_cast<std::size_t>(recorded.size() - 44) / 800;
    EXPECT_GT(frames, 0U);
    EXPECT_LT(frames, kFlood / 4);
    EXPECT_EQ(viewer.socket.calls.last(), "Close");
}

} // namespace
