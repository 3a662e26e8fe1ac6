/*
 * Tests the viewer's main form end to end through FormFixture, which builds the form and runs
 * Form_Load before each test. Each test drives the form by calling its handlers, delivering
 * datagrams through the fake socket and advancing timer ticks. It then checks the form's fields,
 * its controls, the socket's call log, the message box and the WAV file on disk. Two helpers build
 * ADPCM audio frames with a fresh encoder and compute the little-endian PCM the form should append
 * to the recording for a frame. The cases cover start-up, connecting, polling, port redirects,
 * dispatch, both idle watchdogs, recording with file rollover, and random input.
 */
#include "audio/adpcm.h"
#include "audio/adpcm_encoder.h"
#include "display/picture_box.h"
#include "form_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QHelpEvent>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <random>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

using Form = FormFixture;

// Reads a little-endian 32-bit value starting at offset. The loop starts from the highest byte
// (offset + 3) and shifts left before each lower byte, so bytes 24 00 00 00 give 36. The caller
// must keep offset + 4 within data.
quint32 le32(const QByteArray &data, int offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(data[offset + i]);
    return value;
}

// An audio frame of a 440 Hz tone (or silence) with the given status byte and state word.
QByteArray audioFrame(quint8 status, quint32 word, int seed = 0)
{
    // The seed shifts the phase by 500 sample positions, so frames built with different seeds hold
    // different audio and a wrong order or a duplicate shows up when they are compared.
    std::array<std::int16_t, adpcm::kDecodedPerFrame> samples{};
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<std::int16_t>(6000 * std::sin((i + 500 * seed) * 2 * M_PI * 440 / 10000));
    // A new encoder for each frame starts from the same initial state, so a frame depends only on
    // its arguments and not on earlier calls.
    adpcm::AdpcmEncoder encoder;
    const auto frame = adpcm::buildAudioFrame(status, word, samples, encoder);
    return QByteArray(reinterpret_cast<const char *>(frame.data()),
                      static_cast<qsizetype>(frame.size()));
}

// Decodes the first 260 bytes of the frame with the library decoder and serialises the output
// samples in the byte order the form should write them to the recording.
QByteArray expectedPcm(const QByteArray &frame)
{
    std::array<std::int16_t, adpcm::kOutputPerFrame> out;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(frame.constData());
    EXPECT_TRUE(
        adpcm::decodeFrame(std::span<const std::uint8_t, adpcm::kFrameBytes>(bytes, 260), out));
    QByteArray pcm;
    for (std::int16_t s : out) {
        // Low byte first, then high byte: a sample of -2 (0xFFFE) appends FE FF, the little-endian
        // layout of 16-bit WAV data.
        pcm += static_cast<char>(s & 0xFF);
        pcm += static_cast<char>((s >> 8) & 0xFF);
    }
    return pcm;
}

// The fixture has already run Form_Load, so the socket log already holds the full setup, ending
// with two Bind calls.
TEST_F(Form, StartUpSetsUpSocketStateAndRecording)
{
    EXPECT_EQ(socket.calls, (QStringList{"Close", "Protocol 1", "RemotePort 5902", "LocalPort 5902",
                                         "RemoteHost ruzarozevarev", "Bind", "Bind"}));
    EXPECT_EQ(form->Connected, kFalse);
    EXPECT_EQ(form->PlaybackEnabled, kFalse);
    EXPECT_EQ(form->WavPos, 45);
    EXPECT_EQ(form->RxIdleTicks, 0);
    EXPECT_EQ(form->AudioIdleTicks, 0);
    // All 24 unit slots start as 24 NUL characters with state 0.
    for (int unit = 0; unit < 24; ++unit) {
        EXPECT_EQ(form->UnitEntries[unit], std::string(24, '\0'));
        EXPECT_EQ(form->UnitState[unit], 0);
    }
    EXPECT_EQ(form->Map.MapWidth, 615);
    EXPECT_EQ(form->Map.MapHeight, 641);
    EXPECT_NEAR(form->Map.DegPerPixelX, 0.44553387533875, 1e-12);
    EXPECT_NEAR(form->Map.DegPerPixelY, -0.26980499219968, 1e-12);
    EXPECT_EQ(form->StateColors[0], 0u);
    EXPECT_EQ(form->StateColors[1], bgr(0, 192, 39));
    EXPECT_EQ(form->StateColors[2], bgr(0, 255, 127));
    EXPECT_EQ(form->StateColors[3], bgr(255, 0, 0));
    EXPECT_EQ(form->StateColors[4], bgr(40, 40, 255));
    // States 5 to 15 share white, and 16 to 23 stay 0.
    for (int state = 5; state < 16; ++state)
        EXPECT_EQ(form->StateColors[state], bgr(255, 255, 255));
    for (int state = 16; state < 24; ++state)
        EXPECT_EQ(form->StateColors[state], 0u);
    EXPECT_EQ(form->StepTable[0], 7);
    EXPECT_EQ(form->StepTable[88], 32767);
    EXPECT_EQ(form->IndexTable[15], 8);

    const auto &c = form->controls();
    EXPECT_FALSE(c.Text1->isEnabled());
    EXPECT_EQ(c.Text1->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(c.Text1->text(), "ruzarozevarev");
    EXPECT_EQ(c.Label5[2]->text(), "---");
    EXPECT_EQ(c.Command1->text(), "Connect");
    EXPECT_EQ(form->focusWidget(), c.Command1);
    EXPECT_EQ(form->Timer1()->interval(), 100);
    EXPECT_EQ(c.Picture3->shapeCount(), 0);
    EXPECT_EQ(c.Picture3->drawWidth(), 3);
    EXPECT_EQ(c.Picture2->shapeCount(), 2); // the red cross

    const QByteArray file = recording();
    // At start-up the file holds only the 44-byte header. ASSERT stops the test here so the hex
    // comparison never runs on a file of the wrong length.
    ASSERT_EQ(file.size(), 44);
    EXPECT_EQ(file.toHex(), "52494646000000005741564566"
                            "6d7420100000000100010040"
                            "1f0000803e00000200100064617461"
                            "00000000");
    // A normal start shows no message.
    EXPECT_TRUE(messageBox.messages.empty());
}

TEST_F(Form, ServerBoxTellsWhetherTheServerCanBeReachedAndWhoElseSent)
{
    // The box as drawn: its background at the right end, where the name does not reach.
    QLineEdit &box = *form->controls().Text1;
    // grab() renders the widget again on each call, so every sample reflects the box's current
    // state and tooltip.
    const auto background = [&box] {
        const QImage image = box.grab().toImage();
        return image.pixelColor(image.width() - 4, image.height() / 2);
    };
    const QColor green(0, 255, 0);
    const QColor offline(255, 0, 0); // the legend's "Offline"
    EXPECT_EQ(background(), green);  // while the name is looked up
    EXPECT_TRUE(box.toolTip().contains("Looking up")) << box.toolTip().toStdString();

    // The fake socket's signals stand for the resolver's outcomes.
    emit socket.lookupFailed(QStringLiteral("Name or service not known"));
    EXPECT_EQ(background(), offline);
    EXPECT_EQ(box.toolTip(), "The server's name ruzarozevarev cannot be looked up: Name or "
                             "service not known");

    socket.addresses = {QHostAddress(QStringLiteral("10.1.2.3"))};
    emit socket.remoteHostResolved();
    EXPECT_EQ(background(), green);
    EXPECT_EQ(box.toolTip(), "Server ruzarozevarev (10.1.2.3)");
    // A later look-up that fails leaves a known address in use.
    emit socket.lookupFailed(QStringLiteral("Temporary failure in name resolution"));
    EXPECT_EQ(background(), green);

    // Two senders are dropped; the tooltip gives the count and the address and port of the one
    // added last.
    ForeignSenders strangers;
    strangers.add(QHostAddress(QStringLiteral("10.9.9.9")).toIPv4Address(), 40001);
    strangers.add(QHostAddress(QStringLiteral("10.9.9.8")).toIPv4Address(), 5902);
    emit socket.foreignDatagramsDropped(strangers);
    EXPECT_EQ(box.toolTip(), "Server ruzarozevarev (10.1.2.3)\n2 datagrams from other senders "
                             "ignored, the last from 10.9.9.8:5902");
}

// Unloading with no audio still patches the header: the RIFF size counts everything after the
// first 8 bytes (44 - 8 = 36), and the data size stays 0.
TEST_F(Form, ShutDownWithoutConnectingPatchesTheHeader)
{
    form->Form_Unload();
    const QByteArray file = recording();
    ASSERT_EQ(file.size(), 44);
    EXPECT_EQ(le32(file, 4), 36u);
    EXPECT_EQ(le32(file, 40), 0u);
    EXPECT_EQ(socket.calls.last(), "Close");
}

// Command1_Click toggles. Connecting reopens the socket without setting the protocol or host
// again. Disconnecting makes no socket calls and clears the map's shapes but keeps UnitEntries.
TEST_F(Form, ConnectAndDisconnect)
{
    socket.calls.clear();
    form->Command1_Click();
    EXPECT_EQ(form->Connected, kTrue);
    EXPECT_EQ(socket.calls, (QStringList{"Close", "RemotePort 5902", "LocalPort 5902", "Bind"}));
    EXPECT_EQ(form->controls().Command1->text(), "Disconnect");

    deliver({unitList({unitEntry("5300.0000", "00600.0000")})});
    EXPECT_GT(form->controls().Picture3->shapeCount(), 0);

    socket.calls.clear();
    form->Command1_Click();
    EXPECT_EQ(form->Connected, kFalse);
    EXPECT_TRUE(socket.calls.isEmpty());
    EXPECT_EQ(form->controls().Command1->text(), "Connect");
    EXPECT_EQ(form->controls().Picture3->shapeCount(), 0);
    EXPECT_EQ(form->UnitEntries[0].substr(0, 9), "5300.0000"); // positions are kept
}

// A failed bind does not undo Connected. The receive watchdog's rebind on the 101st silent tick
// then succeeds with exactly one Bind.
TEST_F(Form, ConnectWithThePortTakenStaysUpAndTheWatchdogRetries)
{
    socket.bindSucceeds = false;
    form->Command1_Click();
    EXPECT_EQ(form->Connected, kTrue);
    EXPECT_EQ(form->controls().Command1->text(), "Disconnect");
    socket.bindSucceeds = true;
    socket.calls.clear();
    tick(101);
    EXPECT_TRUE(socket.bound);
    EXPECT_EQ(socket.calls.filter("Bind").size(), 1);
}

// Each tick while connected sends one poll byte 0xAA; before connecting, ticks send nothing.
TEST_F(Form, PollsOnlyWhileConnected)
{
    tick(3);
    EXPECT_TRUE(socket.sent.isEmpty());
    connect();
    tick(3);
    EXPECT_EQ(socket.sent, (QByteArrayList{"\xAA", "\xAA", "\xAA"}));
}

// The four cases bracket the accepted range: 5950 and 5999 move, while 5949 and 6000 do not. Each
// case builds and loads a new form, so a port stored by an earlier case cannot carry over.
TEST_F(Form, RedirectsOnlyIntoTheRedirectRange)
{
    struct Case
    {
        const char *message;
        std::int16_t port;
        bool moves;
    };
    for (const Case c : {Case{"5950", 5950, true}, Case{"5999", 5999, true},
                         Case{"5949", 5949, false}, Case{"6000", 6000, false}}) {
        SCOPED_TRACE(c.message);
        createForm();
        form->Form_Load();
        connect();
        deliver({QByteArray(c.message)});
        EXPECT_EQ(form->NewPort, c.port);
        socket.calls.clear();
        // On the next tick, a port in range reruns the full socket setup on that port, polls it
        // and clears NewPort. A port out of range leaves the poll on 5902 and NewPort as stored.
        tick();
        if (c.moves) {
            EXPECT_EQ(
                socket.calls,
                (QStringList{"Close", "Protocol 1", QStringLiteral("RemotePort %1").arg(c.port),
                             QStringLiteral("LocalPort %1").arg(c.port), "RemoteHost ruzarozevarev",
                             "Bind", QStringLiteral("Send %1").arg(c.port)}));
            EXPECT_EQ(form->NewPort, 0);
        } else {
            EXPECT_EQ(socket.calls, (QStringList{"Send 5902"}));
            EXPECT_EQ(form->NewPort, c.port);
        }
    }
}

// After a redirect to 5975, a disconnect and connect go back to 5902 and the configured host.
TEST_F(Form, ConnectAfterARedirectReturnsToTheServerPort)
{
    connect();
    deliver({"5975"});
    tick();
    form->Command1_Click();
    form->Command1_Click();
    EXPECT_EQ(socket.remotePort(), 5902);
    EXPECT_EQ(socket.localPort(), 5902);
    EXPECT_EQ(socket.remoteHost(), "ruzarozevarev");
}

// State words carry three bits per unit, the most significant for the group's lowest unit. A word
// of 1 therefore sets only unit 15 of units 8 to 15.
TEST_F(Form, DispatchesEveryKindOfDatagram)
{
    connect();
    deliver({stateFrame(0x31, 0x000001)});
    for (int unit = 8; unit < 15; ++unit)
        EXPECT_EQ(form->UnitState[unit], 0);
    EXPECT_EQ(form->UnitState[15], 1);

    QLabel *delay = form->controls().Label5[2];
    // For statuses of 64 and above, AudioDelay is status - 64, and the label shows it times 25.
    // 0xFF gives 191 and "4775"; 64 + 8 gives 8 and "200".
    deliver({audioFrame(0x40, 0xFFFFFF)});
    EXPECT_EQ(form->AudioDelay, 0);
    EXPECT_EQ(delay->text(), "0");
    for (int unit = 0; unit < 8; ++unit)
        EXPECT_EQ(form->UnitState[unit], 7);

    deliver({audioFrame(0xFF, 0x000007)});
    EXPECT_EQ(form->AudioDelay, 191);
    EXPECT_EQ(delay->text(), "4775");
    EXPECT_EQ(form->UnitState[23], 7);
    EXPECT_EQ(form->UnitState[16], 0);

    // The 0x05 frame comes second in the same delivery yet leaves AudioDelay at 8: statuses below
    // 64 do not change it.
    deliver({audioFrame(64 + 8, 0), audioFrame(0x05, 0xFFFFFF)});
    EXPECT_EQ(form->AudioDelay, 8);
    EXPECT_EQ(delay->text(), "200");
    EXPECT_EQ(form->UnitState[16], 7);

    deliver({audioFrame(64 + 63, 0)});
    EXPECT_EQ(delay->text(), "1575");

    deliver({"5950"});
    EXPECT_EQ(form->NewPort, 5950);
    // "70000" leaves the stored 5950 in place. "5abc" is read by its leading digits as 5, which
    // shows the range is checked only at the next tick.
    deliver({"70000"});
    EXPECT_EQ(form->NewPort, 5950);
    deliver({"5abc"});
    EXPECT_EQ(form->NewPort, 5);

    // Dropped: short datagrams, U of the wrong length, a 260-byte U.
    const auto states = form->UnitState;
    const auto entries = form->UnitEntries;
    const int wavPos = form->WavPos;
    // A unit list is 'U' plus 24 entries of 24 bytes, 577 bytes in all. Lengths 576, 578 and 260
    // are dropped, as are the short datagrams, without touching any state.
    deliver(
        {"", "\x01\xFF", "59", QByteArray(576, 'U'), QByteArray(578, 'U'), QByteArray(260, 'U')});
    EXPECT_EQ(form->UnitState, states);
    EXPECT_EQ(form->UnitEntries, entries);
    EXPECT_EQ(form->WavPos, wavPos);
    EXPECT_EQ(form->NewPort, 5);
    EXPECT_TRUE(socket.incoming.empty());
}

// Each unit draws two shapes, so 24 entries give 48.
TEST_F(Form, UnitListReplacesAllEntries)
{
    connect();
    QByteArrayList entries;
    for (int unit = 0; unit < 24; ++unit)
        entries << unitEntry(QByteArray::number(5200 + unit), QByteArray::number(600 + unit));
    deliver({unitList(entries)});
    for (int unit = 0; unit < 24; ++unit)
        EXPECT_EQ(QByteArray::fromStdString(form->UnitEntries[unit]), entries[unit]);
    EXPECT_EQ(form->controls().Picture3->shapeCount(), 48);
}

// While disconnected, any datagram only zeroes RxIdleTicks. States, ports, entries, the recording
// and the delay label stay at their start values.
TEST_F(Form, NotConnectedDropsEverythingButResetsTheWatchdog)
{
    form->RxIdleTicks = 50;
    deliver({stateFrame(0x00, 0xFFFFFF), audioFrame(0x48, 0xFFFFFF), "5950",
             unitList({unitEntry("5300", "600")})});
    EXPECT_EQ(form->RxIdleTicks, 0);
    EXPECT_EQ(form->UnitState, (std::array<std::int16_t, 24>{}));
    EXPECT_EQ(form->NewPort, 0);
    EXPECT_EQ(form->WavPos, 45);
    EXPECT_EQ(form->UnitEntries[0], std::string(24, '\0'));
    EXPECT_EQ(form->controls().Label5[2]->text(), "---");
}

TEST_F(Form, AudioSilenceAgesStatesOnceAfter25Ticks)
{
    connect();
    // The octal word makes each 3-bit field easy to read: 071234560 sets units 0 to 7 to the
    // digits in order.
    deliver({audioFrame(0x00, 071234560)}); // units 0..7: 7,1,2,3,4,5,6,0 in octal digits
    const std::array<std::int16_t, 8> before{7, 1, 2, 3, 4, 5, 6, 0};
    for (int unit = 0; unit < 8; ++unit)
        ASSERT_EQ(form->UnitState[unit], before[unit]);
    EXPECT_EQ(form->AudioIdleTicks, 0);

    deliver({stateFrame(0x01, 077777777)}); // a state frame does not restart the count
    tick(24);
    EXPECT_EQ(form->UnitState[0], 7);
    // On the 25th silent tick each state ages once: 7 becomes 4, 1 to 3 become 0, 4 to 6 become 4,
    // and 0 stays 0. Unit 8, set by the state frame, ages too, and AudioIdleTicks stops at 25.
    tick();
    const std::array<std::int16_t, 8> after{4, 0, 0, 0, 4, 4, 4, 0};
    for (int unit = 0; unit < 8; ++unit)
        EXPECT_EQ(form->UnitState[unit], after[unit]) << unit;
    EXPECT_EQ(form->UnitState[8], 4);
    EXPECT_EQ(form->AudioIdleTicks, 25);

    deliver({stateFrame(0x00, 077777777)});
    tick(50);
    EXPECT_EQ(form->UnitState[0], 7); // aged once per silence only
}

// The datagram after 60 ticks restarts the count. 100 more ticks pass quietly, and the 101st
// closes, binds again and zeroes RxIdleTicks.
TEST_F(Form, WatchdogBindsAgainOnThe101stSilentTick)
{
    socket.calls.clear();
    tick(60);
    deliver({"x"}); // any datagram, connected or not, restarts the count
    tick(100);
    EXPECT_TRUE(socket.calls.isEmpty());
    tick();
    EXPECT_EQ(socket.calls, (QStringList{"Close", "Bind"}));
    EXPECT_EQ(form->RxIdleTicks, 0);
}

// Each good frame adds 800 bytes of PCM.
TEST_F(Form, RecordsEveryGoodAudioFrame)
{
    connect();
    QByteArray expected;
    for (int i = 0; i < 3; ++i) {
        const QByteArray frame = audioFrame(0x40 + i, 0, i);
        deliver({frame});
        expected += expectedPcm(frame);
        // The header follows every frame, so a killed viewer leaves a readable file.
        const QByteArray file = recording();
        EXPECT_EQ(le32(file, 40), static_cast<quint32>(800 * (i + 1)));
    }
    // The two frames altered at a single byte each are not recorded, yet they still zero
    // AudioIdleTicks. WavPos stays at 45 + 3 × 800, one past the byte count.
    QByteArray badA = audioFrame(0x40, 0);
    badA[5] = static_cast<char>(0x80);
    QByteArray badB = audioFrame(0x40, 0);
    badB[134] = 89;
    form->AudioIdleTicks = 7;
    deliver({badA, badB});
    EXPECT_EQ(form->AudioIdleTicks, 0);
    EXPECT_EQ(form->WavPos, 45 + 2400);

    form->Form_Unload();
    const QByteArray file = recording();
    ASSERT_EQ(file.size(), 44 + 2400);
    EXPECT_EQ(le32(file, 4), 36u + 2400);
    EXPECT_EQ(le32(file, 40), 2400u);
    EXPECT_EQ(file.mid(44), expected);
}

// Removing the folder makes the open fail. The form reports it once with the file name and the
// system's error text, records nothing and still draws units. Unloading does not create the folder
// again.
TEST_F(Form, ARecordingThatCannotBeOpenedIsReportedOnceAndTheViewerRuns)
{
    // A folder that is gone cannot be recorded into, even by root.
    form.reset();
    ASSERT_TRUE(folder.remove());
    messageBox.messages.clear();
    createForm();
    form->Form_Load();
    QCoreApplication::processEvents();
    ASSERT_EQ(messageBox.messages.size(), 1u);
    EXPECT_NE(messageBox.messages[0].text.find("Wav8kHz.wav"), std::string::npos);
    EXPECT_NE(messageBox.messages[0].text.find("No such file or directory"), std::string::npos);
    EXPECT_EQ(messageBox.messages[0].caption, "KestrovinViewer");
    EXPECT_FALSE(form->recordingOpen());
    EXPECT_EQ(form->WavPos, 45);

    connect();
    deliver({unitList({unitEntry("5300", "600")}), audioFrame(0x40, 0)});
    EXPECT_EQ(form->controls().Picture3->shapeCount(), 2);
    form->Form_Unload();
    EXPECT_FALSE(QFileInfo::exists(folder.path()));
}

// Resting the pointer on the sound indicator tells where the audio is recorded, below what
// the indicator says of live audio.
TEST(SoundIndicatorTip, SaysWhereTheRecordingGoes)
{
    // A synthetic tooltip event gets the text without a real pointer. The "Live audio" line comes
    // first only for a viewer started to listen.
    for (const bool listen : {false, true}) {
        TestViewer viewer;
        viewer.listen = listen;
        viewer.createForm();
        viewer.form->Form_Load();
        PictureBox &indicator = *viewer.form->controls().Picture2;
        const QPoint at(5, 5);
        QHelpEvent hover(QEvent::ToolTip, at, indicator.mapToGlobal(at));
        QCoreApplication::sendEvent(&indicator, &hover);
        const QString file = QDir(viewer.folder.path()).filePath("Wav8kHz.wav");
        EXPECT_EQ(QToolTip::text(), (listen ? "Live audio: on\n" : "") +
                                        QStringLiteral("Recording to \"%1\"").arg(file))
            << listen;
        QToolTip::hideText();
        viewer.form->Form_Unload();
    }
}

// With a cap of three frames a file, the window goes on in a fresh "Wav8kHz.wav" and keeps
// the finished parts beside it; together they hold every frame once, in order.
TEST_F(Form, RecordingGoesOnInAFreshFileAtTheCap)
{
    // The default form is unloaded and its file removed so that the capped form starts from an
    // empty folder.
    form->Form_Unload();
    form.reset();
    QFile::remove(folder.filePath("Wav8kHz.wav"));
    // The cap is set on the same scale as WavPos (45 for the bare header), so each file holds
    // three 800-byte frames. Eight frames then give two full parts and a current file of two
    // frames.
    recordingCap = 45 + 3 * 800;
    createForm();
    form->Form_Load();
    connect();
    QByteArray expected;
    for (int i = 0; i < 8; ++i) {
        const QByteArray frame = audioFrame(0x40, 0, i);
        deliver({frame});
        expected += expectedPcm(frame);
    }
    form->Form_Unload();
    EXPECT_TRUE(messageBox.messages.empty() && messageBox.notices.empty());

    QFileInfoList parts = QDir(folder.path()).entryInfoList({"Wav8kHz-*.wav"}, QDir::Files);
    ASSERT_EQ(parts.size(), 2);
    // Parts are ordered by modification time, and ties put the shorter file name first.
    std::sort(parts.begin(), parts.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified() ||
               (a.lastModified() == b.lastModified() && a.fileName().size() < b.fileName().size());
    });
    QByteArray recorded;
    for (const QFileInfo &part : parts) {
        QFile file(part.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_EQ(bytes.size(), 44 + 2400) << part.fileName().toStdString();
        EXPECT_EQ(le32(bytes, 40), 2400u);
        recorded += bytes.mid(44);
    }
    const QByteArray current = recording();
    ASSERT_EQ(current.size(), 44 + 1600);
    EXPECT_EQ(le32(current, 40), 1600u);
    EXPECT_EQ(recorded + current.mid(44), expected);
}

// A second window started in the same folder leaves the first one's file alone.
TEST_F(Form, ASecondViewerInTheFolderRecordsIntoItsOwnFileAndSaysSoOnce)
{
    connect();
    deliver({audioFrame(0x40, 0)});
    const QByteArray firsts = recording();

    // The second viewer's own folder is removed and its services point at the first viewer's
    // folder with timers off, so both windows claim the same Wav8kHz.wav.
    TestViewer second;
    second.folder.remove();
    FormServices services;
    RecordingMessageBox box;
    services.socket = &second.socket;
    services.messageBox = &box;
    services.wavePlatform = &second.wavePlatform;
    services.workingFolder = folder.path();
    services.serverHost = QStringLiteral("ruzarozevarev");
    services.startTimers = false;
    MainForm other(services);
    other.Form_Load();
    other.Command1_Click();
    for (int i = 0; i < 3; ++i)
        second.socket.deliver({audioFrame(0x40, 0, i)});
    other.Form_Unload();
    // Queued events are processed before the file and the notices are checked.
    QCoreApplication::processEvents();

    EXPECT_EQ(recording(), firsts);
    const QString own = QString::fromStdString(other.recordingPath());
    EXPECT_TRUE(QFileInfo(own).fileName().startsWith("Wav8kHz-")) << own.toStdString();
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 44 + 2400);
    // The clash is a notice, not an error message, and it comes only once for three frames.
    ASSERT_EQ(box.notices.size(), 1u);
    EXPECT_NE(box.notices[0].text.find("in use by another viewer"), std::string::npos);
    EXPECT_EQ(box.notices[0].caption, "KestrovinViewer");
    EXPECT_TRUE(box.messages.empty());
}

// The fixed seed makes the 3000 datagrams the same on every run. Lengths cluster at the boundaries
// around 260 and 577. One in 50 takes any length up to 65507, the largest IPv4 UDP payload, and a
// quarter start with 'U' to reach the unit-list path.
TEST_F(Form, RandomDatagramsNeverBreakTheState)
{
    connect();
    std::mt19937 random(20261212);
    const int lengths[] = {0, 1, 2, 3, 4, 5, 259, 260, 261, 576, 577, 578};
    for (int i = 0; i < 3000; ++i) {
        int length = lengths[random() % std::size(lengths)];
        if (random() % 50 == 0)
            length = static_cast<int>(random() % 65508);
        QByteArray datagram(length, '\0');
        for (char &byte : datagram)
            byte = static_cast<char>(random());
        if (length > 0 && random() % 4 == 0)
            datagram[0] = 'U';
        deliver({datagram});
        if (i % 7 == 0)
            tick();
    }
    // Whatever arrived, states stay within 0 to 7, the delay within 0 to 191 and entries at 24
    // bytes. The recording grows only in whole 800-byte frames, and after unload the header's data
    // size matches WavPos - 45.
    for (std::int16_t state : form->UnitState)
        EXPECT_TRUE(state >= 0 && state <= 7);
    EXPECT_TRUE(form->AudioDelay >= 0 && form->AudioDelay <= 191);
    for (const std::string &entry : form->UnitEntries)
        EXPECT_EQ(entry.size(), 24u);
    EXPECT_EQ((form->WavPos - 45) % 800, 0);
    form->Form_Unload();
    const QByteArray file = recording();
    EXPECT_EQ(le32(file, 40), static_cast<quint32>(form->WavPos - 45));
}

} // namespace
