#include "app/main_form.h"

#include "app/udp_socket_control.h"
#include "audio/adpcm.h"
#include "base/message_box.h"
#include "display/picture_box.h"
#include "display/projection.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <string_view>

namespace kestrovin {
namespace {

constexpr int kTimer1IntervalMs = 100;
constexpr int kTimer2IntervalMs = 25;
constexpr int kAudioIdleLimit = 25;         // ticks: 2.5 s without an audio frame
constexpr std::int16_t kIdleStateMask = 12; // bits 2 and 3 survive the silence
constexpr int kWatchdogTicks = 100;         // the socket is bound again on the tick after this
constexpr int kMarkerRimRadius = 18;        // map units
constexpr int kMarkerRingRadius = 16;
constexpr int kMarkerPenWidth = 3; // pixels
constexpr std::uint32_t kBlack = bgr(0, 0, 0);
constexpr std::uint32_t kWhite = bgr(255, 255, 255);
constexpr int kPumpWaitMs = 4; // how long one wait for the sound device sleeps at most

std::string_view bytesOf(const QByteArray &data)
{
    return {data.constData(), static_cast<std::size_t>(data.size())};
}

} // namespace

MainForm::MainForm(const FormServices &services, QWidget *parent)
    : QWidget(parent), m_services(services), Winsock1(services.socket),
      m_handOff([this] { m_controls.Picture2->Cls(); }, reinterpret_cast<std::uintptr_t>(this))
{
    setObjectName(QStringLiteral("Kestrovin"));
    setWindowTitle(QStringLiteral("Kestrovin"));
    setFixedSize(kClientWidth, kClientHeight);
    m_controls = createFormControls(this, m_services.serverHost);

    m_timer2 = new QTimer(this);
    m_timer2->setInterval(kTimer2IntervalMs);
    connect(m_timer2, &QTimer::timeout, this, &MainForm::Timer2_Timer);
    m_timer1 = new QTimer(this);
    m_timer1->setInterval(kTimer1IntervalMs);
    connect(m_timer1, &QTimer::timeout, this, &MainForm::Timer1_Timer);
    // The first tick can only be taken once Form_Load has returned to the event loop.
    if (m_services.startTimers)
        m_timer1->start();

    connect(m_controls.Command1, &QPushButton::clicked, this, &MainForm::Command1_Click);
    connect(m_controls.Picture2, &PictureBox::clicked, this, &MainForm::Picture2_Click);
    connect(Winsock1, &UdpSocketControl::DataArrival, this, &MainForm::Winsock1_DataArrival);
}

MainForm::~MainForm() = default;

void MainForm::Form_Load()
{
    Winsock1->Close();
    Winsock1->setProtocol(UdpSocketControl::kProtocolUdp);
    Winsock1->setRemotePort(wire::kServerPort);
    Winsock1->setLocalPort(wire::kServerPort);
    Winsock1->setRemoteHost(m_services.serverHost);

    m_controls.Text1->setEnabled(false);
    m_controls.Text1->setFocusPolicy(Qt::NoFocus);
    QPalette palette = m_controls.Text1->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colorFromBgr(bgr(0, 255, 0)));
    // The name stays readable on green although the box is disabled.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(64, 64, 64));
    m_controls.Text1->setPalette(palette);

    RxIdleTicks = 0;
    AudioIdleTicks = 0;
    WavPos = 1;

    WStream = std::make_unique<WaveStream>(*m_services.wavePlatform, *m_services.messageBox,
                                           &MainForm::pumpEvents);

    for (int unit = 0; unit < wire::kUnitCount; ++unit) {
        UnitEntries[unit] = std::string(wire::kUnitEntryLength, '\0');
        UnitState[unit] = 0;
    }

    setUpMap();
    drawSoundIndicatorCross(*m_controls.Picture2);
    PlaybackEnabled = kFalse;
    openRecording();
    adpcm::fillTables(StepTable, IndexTable);

    // Binding may fail (the port is taken); the watchdog tries again later.
    Winsock1->Bind();
    Winsock1->Bind();

    m_controls.Command1->setFocus();
}

void MainForm::setUpMap()
{
    Map = map::calibrate();
    m_placed = {}; // centres follow the calibration

    m_controls.Picture3->Cls();
    m_controls.Picture3->setAutoRedraw(true);
    m_controls.Picture3->setDrawWidth(kMarkerPenWidth);

    for (int state = 0; state < 16; ++state)
        StateColors[state] = kWhite;
    StateColors[0] = kBlack;
    StateColors[1] = bgr(0, 192, 39);
    StateColors[2] = bgr(0, 255, 127);
    StateColors[4] = bgr(40, 40, 255);
    StateColors[3] = bgr(255, 0, 0);
}

void MainForm::openRecording()
{
    const std::string path =
        QDir::toNativeSeparators(
            QDir(m_services.workingFolder).filePath(QString::fromLatin1(kRecordingFileName)))
            .toStdString();
    std::string error;
    const bool opened = m_recording.open(path, error);
    // Without a file only WavPos moves, so it ends at 45 either way.
    for (std::uint8_t b : WavFile::header())
        PutWavByte(b);
    if (opened)
        return;

    // The viewer still shows the map and keeps the link; only the recording is lost.
    const std::string message = "The recording file \"" + path + "\" cannot be opened: " + error +
                                ". Received audio will not be recorded in this session.";
    // Shown once the window is up, so that no handler runs before start-up has ended.
    QTimer::singleShot(0, this, [this, message] {
        if (m_services.messageBox)
            m_services.messageBox->show(message, kApplicationTitle);
    });
}

void MainForm::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_timer1->stop(); // the window's timers go with it: no poll or re-bind after the close
    if (WStream)
        WStream->Playing = kFalse;
    Winsock1->Close();
    if (m_recording.isOpen())
        m_recording.writeSizes(WavPos);
    m_recording.close();
    releaseWaveStreamWhenIdle();
}

void MainForm::releaseWaveStreamWhenIdle()
{
    // A window closed while a playback runs (its waits run the event loop, and so the close)
    // keeps the engine until the playback has wound down and returned.
    if (m_unloaded && !m_handOff.isPlaying())
        WStream.reset();
}

void MainForm::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void MainForm::Command1_Click()
{
    if (Connected == kFalse) {
        Connected = kTrue;
        Winsock1->Close();
        Winsock1->setRemotePort(wire::kServerPort);
        Winsock1->setLocalPort(wire::kServerPort);
        // A taken port leaves the socket unbound; the watchdog binds it again later.
        Winsock1->Bind();
        m_controls.Command1->setText(QStringLiteral("Disconnect"));
    } else {
        Connected = kFalse;
        m_controls.Command1->setText(QStringLiteral("Connect"));
        m_controls.Picture3->Cls();
    }
}

void MainForm::Timer1_Timer()
{
    if (wire::isRedirectPort(NewPort)) {
        const auto port = static_cast<quint16>(NewPort);
        Winsock1->Close();
        Winsock1->setProtocol(UdpSocketControl::kProtocolUdp);
        Winsock1->setRemotePort(port);
        Winsock1->setLocalPort(port);
        Winsock1->setRemoteHost(m_services.serverHost);
        Winsock1->Bind();
        NewPort = 0;
    }

    if (Connected != kFalse)
        Winsock1->SendData(QByteArray(1, wire::kPollByte));

    if (AudioIdleTicks < kAudioIdleLimit) {
        ++AudioIdleTicks;
        if (AudioIdleTicks == kAudioIdleLimit) {
            for (std::int16_t &state : UnitState)
                state &= kIdleStateMask;
            RedrawMap();
        }
    }

    ++RxIdleTicks;
    if (RxIdleTicks > kWatchdogTicks) {
        RxIdleTicks = 0;
        Winsock1->Close();
        Winsock1->Bind();
    }
}

void MainForm::Winsock1_DataArrival()
{
    while (Winsock1->HasPendingDatagram())
        dispatch(Winsock1->GetData());
}

void MainForm::dispatch(const QByteArray &datagram)
{
    RxIdleTicks = 0;
    if (Connected == kFalse)
        return;

    const std::string_view bytes = bytesOf(datagram);
    switch (wire::classify(bytes)) {
    case wire::DatagramKind::UnitList:
        m_controls.Picture3->Cls();
        for (int unit = 0; unit < wire::kUnitCount; ++unit)
            UnitEntries[unit] = std::string(wire::unitEntry(bytes, unit));
        RedrawMap();
        break;
    case wire::DatagramKind::AudioFrame:
        if (const auto delay = wire::delayOf(static_cast<std::uint8_t>(bytes[0])))
            AudioDelay = *delay;
        if (const int delayMs = AudioDelay * wire::kDelayUnitMs; delayMs != m_shownDelayMs) {
            m_shownDelayMs = delayMs;
            m_controls.Label5[2]->setText(QString::number(delayMs));
        }
        wire::applyStateWord(UnitState, bytes);
        RedrawMap();
        DecodeAudioPacket(datagram);
        break;
    case wire::DatagramKind::PortMessage:
        if (const auto port = wire::portOf(bytes))
            NewPort = *port;
        break;
    case wire::DatagramKind::StateFrame:
        wire::applyStateWord(UnitState, bytes);
        RedrawMap();
        break;
    case wire::DatagramKind::Dropped:
        break;
    }
}

void MainForm::RedrawMap()
{
    PictureBox &mapBox = *m_controls.Picture3;
    // One group: the box repaints afterwards only the markers whose colour changed.
    const PictureBox::Batch batch(mapBox);
    for (int unit = 0; unit < wire::kUnitCount; ++unit) {
        const std::int16_t state = UnitState[unit];
        PlacedUnit &placed = m_placed[unit];
        if (placed.entry != UnitEntries[unit]) {
            placed.entry = UnitEntries[unit];
            placed.centre = map::unitPosition(Map, placed.entry);
        }
        const auto &centre = placed.centre;
        if (!centre)
            continue;
        const QPointF at(centre->x, centre->y);
        mapBox.Circle(at, kMarkerRimRadius, kBlack);
        if (state >= 0 && state < static_cast<int>(StateColors.size()))
            mapBox.Circle(at, kMarkerRingRadius, StateColors[state]);
    }
}

void MainForm::DecodeAudioPacket(const QByteArray &frame)
{
    AudioIdleTicks = 0;
    if (frame.size() != static_cast<qsizetype>(adpcm::kFrameBytes))
        return;
    std::array<std::int16_t, adpcm::kOutputPerFrame> samples;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(frame.constData());
    if (!adpcm::decodeFrame(
            std::span<const std::uint8_t, adpcm::kFrameBytes>(bytes, adpcm::kFrameBytes), samples))
        return; // a bad block header drops the whole frame's audio

    const auto buffer = adpcm::toLittleEndian(samples);
    // One positioned write puts every byte where PutWavByte would; the sizes in the header
    // follow at once so that a viewer killed mid-run still leaves a readable recording.
    m_recording.putBytes(WavPos, buffer);
    m_recording.writeSizes(WavPos);
    QueueAudioBuffer(buffer);
}

void MainForm::PutWavByte(std::uint8_t b)
{
    m_recording.putByte(WavPos, b);
}

void MainForm::QueueAudioBuffer(std::span<const std::uint8_t> buffer)
{
    if (PlaybackEnabled == kFalse || !WStream)
        return;
    m_handOff.QueueAudioBuffer(*WStream, PlaybackEnabled, PendingChunk, buffer);
    releaseWaveStreamWhenIdle();
}

void MainForm::StartPlayBack()
{
    if (!WStream)
        return;
    m_handOff.StartPlayBack(*WStream);
    releaseWaveStreamWhenIdle();
}

void MainForm::pumpEvents()
{
    // Runs the window's handlers while the sound device plays, sleeping rather than spinning
    // when nothing is pending.
    QEventLoop loop;
    QTimer::singleShot(kPumpWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace kestrovin
