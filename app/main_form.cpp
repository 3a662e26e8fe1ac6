#include "app/main_form.h"

#include "alerts/alert_settings_file.h"
#include "alerts/alerts_dialog.h"
#include "alerts/window_notice.h"
#include "app/udp_socket_control.h"
#include "audio/adpcm.h"
#include "audio/chime.h"
#include "base/message_box.h"
#include "base/number_reader.h"
#include "base/pcm_format.h"
#include "display/keyboard_shortcuts.h"
#include "display/map_menu.h"
#include "display/picture_box.h"
#include "display/projection.h"
#include "display/tooltip_addendum.h"
#include "display/unit_tooltip.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStringList>
#include <QThread>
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
constexpr int kPumpWaitMs = 4;            // how long one wait for the sound device sleeps at most
constexpr int kDatagramsPerArrival = 128; // a few ms of work before other events get a turn
constexpr std::int64_t kCloseRecordingLimitMs = 1000; // to record what waits at the close
// The highlighted half of an alerted unit's blink: a colour no state has.
constexpr std::uint32_t kAlertBlinkColor = bgr(255, 255, 0);

std::string_view bytesOf(const QByteArray &data)
{
    return {data.constData(), static_cast<std::size_t>(data.size())};
}

// A unit's position as the tooltip words it; empty while it has none.
std::string positionInWords(const map::Calibration &calibration, std::string_view entry)
{
    if (entry.size() < wire::kUnitEntryLength || !map::unitPosition(calibration, entry))
        return {};
    const auto lat = map::degreeMinutesToHundredths(readNumber(entry.substr(0, 9)));
    const auto lon = map::degreeMinutesToHundredths(readNumber(entry.substr(12, 10)));
    if (!lat || !lon)
        return {};
    return details::positionText(*lat, *lon);
}

static_assert(wire::kUnitCount == fleet::kUnitCount);

const UnitNames &namesOf(const FormServices &services)
{
    static const UnitNames none;
    return services.unitNames ? *services.unitNames : none;
}

} // namespace

MainForm::MainForm(const FormServices &services, QWidget *parent)
    : QWidget(parent), m_services(services),
      m_tracker(services.clock ? *services.clock : m_systemClock, m_fleetEvents),
      Winsock1(services.socket),
      m_recording({[this](const std::string &text) { showWhenUp(text); },
                   [this](const std::string &text) {
                       if (m_services.messageBox)
                           m_services.messageBox->notice(text, kApplicationTitle);
                   }}),
      m_handOff(
          [this] {
              m_playbackStarted = true;
              m_controls.Picture2->Cls();
          },
          reinterpret_cast<std::uintptr_t>(this), services.messageBox)
{
    setObjectName(QStringLiteral("Kestrovin"));
    setWindowTitle(QStringLiteral("Kestrovin"));
    setFixedSize(kClientWidth, kClientHeight);
    m_controls = createFormControls(this, m_services.serverHost);
    m_serverBox = std::make_unique<ServerBox>(m_controls.Text1);
    // Resting the pointer on a marker tells which unit it is.
    new UnitTooltip(m_controls.Picture3, [this] {
        details::UnitsOnMap units{&Map, UnitEntries, UnitState, &m_unitChanges, m_services.nowMs()};
        units.names = m_services.unitNames;
        return units;
    });
    m_mapMenu = new MapMenu(m_controls.Picture3, this);
    // Resting it on the sound indicator tells where the audio is recorded.
    new ToolTipAddendum(m_controls.Picture2,
                        [this] { return QString::fromStdString(m_recording.destinationText()); });

    m_timer2 = new QTimer(this);
    m_timer2->setInterval(kTimer2IntervalMs);
    connect(m_timer2, &QTimer::timeout, this, &MainForm::Timer2_Timer);
    m_timer1 = new QTimer(this);
    m_timer1->setInterval(kTimer1IntervalMs);
    // Queued, so that a tick whose playback (or message box) runs the event loop does not
    // hold up the ticks after it: Qt does not fire a timer again while its slot runs, and the
    // server stops sending to a viewer that stops polling.
    connect(
        m_timer1, &QTimer::timeout, this,
        [this] {
            if (!m_unloaded)
                Timer1_Timer();
        },
        Qt::QueuedConnection);
    // The first tick can only be taken once Form_Load has returned to the event loop.
    if (m_services.startTimers)
        m_timer1->start();

    // Live listening gives the sound output up to a clip, and holds it while its engine plays.
    m_audioFocus.setLive({[this](bool muted) { setFocusMuted(muted); },
                          [this] {
                              return WStream && (WStream->PlayDeviceFree == kFalse ||
                                                 WStream->playWaveRunning());
                          }});

    connect(m_controls.Command1, &QPushButton::clicked, this, &MainForm::Command1_Click);
    // The keyboard reaches everything: the button, the sound indicator (when it does
    // something) and the map, whose arrow keys step through the units.
    m_controls.Picture3->setFocusPolicy(Qt::StrongFocus);
    if (m_services.listen)
        m_controls.Picture2->setFocusPolicy(Qt::StrongFocus);
    QWidget::setTabOrder(m_controls.Command1, m_controls.Picture2);
    QWidget::setTabOrder(m_controls.Picture2, m_controls.Picture3);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
            &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this), &QShortcut::activated, this,
            &MainForm::Picture2_Click);
    connect(m_controls.Picture2, &PictureBox::clicked, this, &MainForm::Picture2_Click);
    connect(Winsock1, &UdpSocketControl::DataArrival, this, &MainForm::Winsock1_DataArrival);

    m_recording.setEvents(
        [this](const fleet::RecordingEvent &event) { m_tracker.recording(event); });
    // The server box says why the server cannot be reached. The shift log keeps each change of
    // the look-up's outcome (a name that fails is looked up again every second) and the
    // datagrams ignored because another sender sent them.
    const auto noteLookup = [this](bool resolved) {
        if (m_lastLookupResolved == resolved)
            return;
        m_lastLookupResolved = resolved;
        m_tracker.link(resolved ? fleet::LinkKind::NameResolved : fleet::LinkKind::NameFailed, 0,
                       Winsock1->remoteHost().toStdString());
    };
    connect(Winsock1, &UdpSocketControl::remoteHostResolved, this, [this, noteLookup] {
        m_lookupFailure.reset();
        showServerStatus();
        noteLookup(true);
    });
    connect(Winsock1, &UdpSocketControl::lookupFailed, this,
            [this, noteLookup](const QString &reason) {
                m_lookupFailure = reason;
                showServerStatus();
                noteLookup(false);
            });
    connect(Winsock1, &UdpSocketControl::foreignDatagramsDropped, this,
            [this](const ForeignSenders &tally) {
                const std::uint64_t previous =
                    tally.total >= m_foreignSenders.total ? m_foreignSenders.total : 0;
                if (tally.total > previous)
                    m_tracker.link(fleet::LinkKind::ForeignDatagrams,
                                   static_cast<std::int64_t>(tally.total - previous),
                                   QHostAddress(tally.lastAddress).toString().toStdString());
                m_foreignSenders = tally;
                showServerStatus();
            });

    const QRect map = m_controls.Picture3->geometry();
    m_alertNotice = new alerts::WindowNotice(this, map.width() - 2 * PictureBox::kFrameWidth);
    m_alertNotice->move(map.topLeft() + QPoint(PictureBox::kFrameWidth, PictureBox::kFrameWidth));
    // The window's steady time, so that the alerts agree with its ticks and blinking rings.
    m_alertClock = std::make_unique<SplitClock>(
        m_services.nowMs, m_services.clock ? *m_services.clock : m_systemClock);
    m_alerts = std::make_unique<alerts::AlertDesk>(*m_alertClock, *m_alertNotice, [this](int unit) {
        const std::string_view entry = UnitEntries[static_cast<std::size_t>(unit)];
        return alerts::UnitFacts{namesOf(m_services), positionInWords(Map, entry)};
    });
    connect(m_alerts.get(), &alerts::AlertDesk::unitAlerted, this,
            [this](int unit) { m_ringBlink.start(unit, m_services.nowMs()); });
    m_fleetEvents.add(&m_alerts->fleetObserver());
    connect(m_alerts.get(), &alerts::AlertDesk::chimeWanted, this, &MainForm::playAlertChime);
    // Every alert goes into the shift log, whether or not it was notified on its own.
    connect(m_alerts.get(), &alerts::AlertDesk::alertRaised, this,
            [this](const alerts::Alert &alert, const QString &summary, const QString &body) {
                m_fleetEvents.alertRaised({m_alertClock->utcMs(), alerts::kindName(alert.kind),
                                           alert.unit, summary.toStdString(), body.toStdString()});
            });
}

MainForm::~MainForm()
{
    // Members destroyed after the alerts (the recording) may still publish events.
    m_fleetEvents.remove(&m_alerts->fleetObserver());
}

void MainForm::Form_Load()
{
    Winsock1->Close();
    Winsock1->setProtocol(UdpSocketControl::kProtocolUdp);
    Winsock1->setRemotePort(wire::kServerPort);
    Winsock1->setLocalPort(wire::kServerPort);
    Winsock1->setRemoteHost(m_services.serverHost);

    m_controls.Text1->setEnabled(false);
    m_controls.Text1->setFocusPolicy(Qt::NoFocus);
    showServerStatus();

    RxIdleTicks = 0;
    AudioIdleTicks = 0;
    WavPos = 1;

    // The engine reports through the hand-off, which shows one message per device outage.
    WStream = std::make_unique<WaveStream>(*m_services.wavePlatform, m_handOff.engineMessages(),
                                           &MainForm::pumpEvents);

    for (int unit = 0; unit < wire::kUnitCount; ++unit) {
        UnitEntries[unit] = std::string(wire::kUnitEntryLength, '\0');
        UnitState[unit] = 0;
    }

    setUpMap();
    drawSoundIndicatorCross(*m_controls.Picture2);
    PlaybackEnabled = m_services.listen ? kTrue : kFalse;
    if (m_services.listen) {
        // Live audio comes with jitter: a playback starts with audio in hand, so that a
        // frame that is late does not find the device starved.
        m_handOff.setPreroll(kListenPrerollFrames * adpcm::kOutputBytesPerFrame);
        m_handOff.setLagLimit(kListenLagLimitFrames * adpcm::kOutputBytesPerFrame);
        showAudioState();
    }
    openRecording();
    adpcm::fillTables(StepTable, IndexTable);
    if (!m_services.settingsFile.isEmpty()) {
        QSettings settings(m_services.settingsFile, QSettings::IniFormat);
        m_alerts->setSettings(alerts::readAlertSettings(settings));
    }

    // Binding may fail (the port is taken); the watchdog tries again later. The second request
    // is the start-up's own second chance: after a first one that bound the port it fails
    // harmlessly (the port is ours already), after a first one that failed it tries once more.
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
    const std::string folder = QDir::toNativeSeparators(m_services.workingFolder).toStdString();
    m_recording.setPositionCap(m_services.recordingCap);
    std::string error;
    const bool opened = m_recording.open(folder, error);
    // Without a file only WavPos moves, so it ends at 45 either way.
    for (std::uint8_t b : WavFile::header())
        PutWavByte(b);
    if (opened)
        return;

    // The viewer still shows the map and keeps the link; only the recording is lost.
    QString text = QString::fromStdString(error) + QLatin1Char(' ') +
                   tr("Received audio will not be recorded in this session.");
    if (!m_services.shiftLog)
        text += QLatin1Char(' ') + tr("There is no shift log either.");
    showWhenUp(text.toStdString());
}

void MainForm::showWhenUp(const std::string &message)
{
    // Shown once the window is up, so that no handler runs before start-up has ended.
    QTimer::singleShot(0, this, [this, message] {
        if (m_services.messageBox)
            m_services.messageBox->show(message, kApplicationTitle);
    });
}

void MainForm::showServerStatus()
{
    ServerStatus status{m_services.serverHost, {}, m_lookupFailure, m_foreignSenders.total, {}};
    for (const QHostAddress &address : Winsock1->remoteAddresses())
        status.addresses << address.toString();
    if (m_foreignSenders.total > 0)
        status.lastForeignSender = QStringLiteral("%1:%2")
                                       .arg(QHostAddress(m_foreignSenders.lastAddress).toString())
                                       .arg(m_foreignSenders.lastPort);
    m_serverBox->show(status);
}

void MainForm::addKeyboardShortcutsEntry()
{
    m_mapMenu->addEntry(
        tr("Keyboard shortcuts"), [this] { showKeyboardShortcuts(); }, QKeySequence(Qt::Key_F1));
}

void MainForm::showKeyboardShortcuts()
{
    if (!m_shortcutsDialog)
        m_shortcutsDialog = new KeyboardShortcutsDialog(this);
    m_shortcutsDialog->show();
    m_shortcutsDialog->raise();
    m_shortcutsDialog->activateWindow();
}

void MainForm::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_timer1->stop(); // the window's timers go with it: no poll or re-bind after the close
    if (WStream) {
        WStream->Playing = kFalse;
        // A running playback finds nothing more to play and winds down at its next refill.
        WStream->discardStream(PlaybackHandOff::kStream);
    }
    recordWaitingAudio();
    Winsock1->Close();
    m_tracker.finish();
    m_recording.finish(WavPos);
    releaseWaveStreamWhenIdle();
}

void MainForm::recordWaitingAudio()
{
    // Audio frames that reached the socket before the close belong in the recording; closing
    // the socket would discard them. A flood could keep them coming for good: hence the limit.
    const std::int64_t deadline = m_services.nowMs() + kCloseRecordingLimitMs;
    while (Connected != kFalse && Winsock1->HasPendingDatagram() && m_services.nowMs() < deadline) {
        const QByteArray datagram = Winsock1->GetData();
        if (wire::classify(bytesOf(datagram)) == wire::DatagramKind::AudioFrame)
            DecodeAudioPacket(datagram); // recorded only: nothing reaches the engine now
    }
}

void MainForm::releaseWaveStreamWhenIdle()
{
    // A window closed while a playback runs (its waits run the event loop, and so the close)
    // keeps the engine until the playback has wound down and returned.
    // The hand-off's depth count covers nested playback loops, the engine's own flag a
    // PlayWave entered from anywhere else.
    if (m_unloaded && WStream && !m_handOff.isPlaying() && !WStream->playWaveRunning())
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
        m_controls.Command1->setText(tr("Disconnect"));
        m_tracker.link(fleet::LinkKind::Connect);
    } else {
        Connected = kFalse;
        m_tracker.link(fleet::LinkKind::Disconnect);
        m_controls.Command1->setText(tr("Connect"));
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
        m_tracker.link(fleet::LinkKind::PortRedirect, port);
    }

    if (Connected != kFalse)
        Winsock1->SendData(QByteArray(1, wire::kPollByte));

    if (AudioIdleTicks < kAudioIdleLimit) {
        ++AudioIdleTicks;
        if (AudioIdleTicks == kAudioIdleLimit) {
            for (std::int16_t &state : UnitState)
                state &= kIdleStateMask;
            m_tracker.unitStates(UnitState, fleet::StateCause::Silence);
            RedrawMap();
        }
    }

    m_tracker.tick(); // before a playback can run the event loop
    m_alerts->tick();
    if (m_ringBlink.redrawDue(m_services.nowMs()) && Connected != kFalse)
        RedrawMap();

    // A tick without audio ends a talk spurt: what waits for the pre-roll is played now.
    if (AudioIdleTicks > 1 && PlaybackEnabled != kFalse && WStream && !m_muted && !m_focusMuted &&
        !m_unloaded) {
        m_handOff.Flush(*WStream, PlaybackEnabled, PendingChunk);
        releaseWaveStreamWhenIdle();
        if (m_unloaded)
            return; // closed during the playback: no re-bind after the close
    }

    ++RxIdleTicks;
    if (RxIdleTicks > kWatchdogTicks) {
        RxIdleTicks = 0;
        Winsock1->Close();
        Winsock1->Bind();
        m_tracker.link(fleet::LinkKind::WatchdogRebind);
    }
}

void MainForm::Winsock1_DataArrival()
{
    // A backlog (a server flushing what it queued, a flood) is taken in batches: between two
    // of them the timer ticks and the map repaints. The datagrams still come one at a time,
    // in arrival order.
    for (int taken = 0; taken < kDatagramsPerArrival; ++taken) {
        if (m_unloaded || !Winsock1->HasPendingDatagram())
            return;
        dispatch(Winsock1->GetData());
    }
    // One call of our own waits at a time, so that the work between two turns of the event
    // loop stays bounded.
    if (!m_unloaded && !m_arrivalQueued && Winsock1->HasPendingDatagram()) {
        m_arrivalQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_arrivalQueued = false;
                Winsock1_DataArrival();
            },
            Qt::QueuedConnection);
    }
}

void MainForm::dispatch(const QByteArray &datagram)
{
    RxIdleTicks = 0;
    if (Connected == kFalse)
        return;
    m_alerts->serverHeard();

    const std::string_view bytes = bytesOf(datagram);
    switch (wire::classify(bytes)) {
    case wire::DatagramKind::UnitList:
        m_controls.Picture3->Cls();
        for (int unit = 0; unit < wire::kUnitCount; ++unit)
            UnitEntries[unit] = std::string(wire::unitEntry(bytes, unit));
        m_tracker.unitEntries(UnitEntries);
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
        m_tracker.unitStates(UnitState, fleet::StateCause::Server);
        RedrawMap();
        DecodeAudioPacket(datagram);
        break;
    case wire::DatagramKind::PortMessage:
        if (const auto port = wire::portOf(bytes))
            NewPort = *port;
        break;
    case wire::DatagramKind::StateFrame:
        wire::applyStateWord(UnitState, bytes);
        m_tracker.unitStates(UnitState, fleet::StateCause::Server);
        RedrawMap();
        break;
    case wire::DatagramKind::Dropped:
        break;
    }
}

void MainForm::RedrawMap()
{
    const std::int64_t nowMs = m_services.nowMs();
    m_unitChanges.note(UnitEntries, UnitState, nowMs);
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
        if (m_ringBlink.highlighted(unit, nowMs))
            mapBox.Circle(at, kMarkerRingRadius, kAlertBlinkColor);
        else if (state >= 0 && state < static_cast<int>(StateColors.size()))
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
    // follow at once so that a viewer killed mid-run still leaves a readable recording. A
    // frame that would pass the position cap starts the next file instead.
    // The transmission learns of the frame before a playback can run the event loop.
    m_tracker.audioFrame(m_recording.putFrame(WavPos, buffer));
    QueueAudioBuffer(buffer);
}

void MainForm::openAlertsDialog()
{
    if (m_services.settingsFile.isEmpty())
        return;
    auto *dialog = new alerts::AlertsDialog(m_services.settingsFile, namesOf(m_services), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &alerts::AlertsDialog::settingsChanged, m_alerts.get(),
            &alerts::AlertDesk::setSettings);
    dialog->open();
}

void MainForm::playAlertChime()
{
    // A clip the operator listens to is not cut short, and chimes do not pile up.
    if (m_unloaded || !m_services.wavePlatform || m_audioFocus.clipHolds())
        return;
    if (!m_chime)
        m_chime = std::make_unique<ClipPlayback>(*m_services.wavePlatform, m_audioFocus);
    m_chime->playSamples(alertChime());
}

void MainForm::showAlertedUnit(int unit)
{
    show();
    raise();
    activateWindow();
    if (unit == alerts::kNoUnit)
        return;
    m_ringBlink.start(unit, m_services.nowMs());
    if (Connected != kFalse)
        RedrawMap();
}

void MainForm::PutWavByte(std::uint8_t b)
{
    m_recording.putByte(WavPos, b);
}

void MainForm::Picture2_Click()
{
    if (PlaybackEnabled == kFalse || m_unloaded)
        return;
    m_muted = !m_muted;
    if (m_muted) {
        // What is queued goes too: the device plays out at most the buffers it holds.
        PendingChunk.length = 0;
        if (WStream)
            WStream->discardStream(PlaybackHandOff::kStream);
        m_controls.Picture2->Cls(); // the cross once, whether or not playback has started
        drawSoundIndicatorCross(*m_controls.Picture2);
    } else if (m_playbackStarted) {
        m_controls.Picture2->Cls();
    }
    showAudioState();
}

void MainForm::setFocusMuted(bool muted)
{
    m_focusMuted = muted;
    if (!muted)
        return;
    // As the sound indicator mutes: what waits is dropped, and a running playback plays out
    // what its device holds and closes it.
    PendingChunk.length = 0;
    if (WStream)
        WStream->discardStream(PlaybackHandOff::kStream);
}

void MainForm::showAudioState()
{
    // One line per fact, so that more can be added below.
    QStringList lines{m_muted ? tr("Live audio: muted") : tr("Live audio: on")};
    m_shownSkippedBytes = m_handOff.droppedBytes();
    if (m_shownSkippedBytes > 0)
        lines << tr("Skipped to keep up: %1 s")
                     .arg(QLocale().toString(
                         static_cast<double>(m_shownSkippedBytes) / pcm::kByteRate, 'f', 1));
    m_controls.Picture2->setToolTip(lines.join(QLatin1Char('\n')));
    m_controls.Picture2->setAccessibleDescription(lines.join(QLatin1Char('\n')));
}

void MainForm::QueueAudioBuffer(std::span<const std::uint8_t> buffer)
{
    // Muted: recorded, not played. After Form_Unload nothing more reaches the engine.
    if (PlaybackEnabled == kFalse || !WStream || m_muted || m_focusMuted || m_unloaded)
        return;
    m_handOff.QueueAudioBuffer(*WStream, PlaybackEnabled, PendingChunk, buffer);
    if (m_handOff.droppedBytes() != m_shownSkippedBytes)
        showAudioState();
    releaseWaveStreamWhenIdle();
}

void MainForm::StartPlayBack()
{
    if (!WStream || m_unloaded)
        return;
    m_handOff.StartPlayBack(*WStream);
    releaseWaveStreamWhenIdle();
}

void MainForm::pumpEvents()
{
    // Runs the window's handlers while the sound device plays, sleeping rather than spinning
    // when nothing is pending.
    QElapsedTimer slice;
    slice.start();
    QEventLoop loop;
    QTimer::singleShot(kPumpWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Once the application is quitting, every event loop returns at once: without this the
    // waits for the device would spin until the playback has wound down.
    const qint64 left = kPumpWaitMs - slice.elapsed();
    if (left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
}

} // namespace kestrovin
