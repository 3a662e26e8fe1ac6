/*
 * Builds and runs the replay window. The constructor lays out a copy of the live map, a legend,
 * the time line and the play controls, and wires three timers. reload reads the whole log into the
 * fleet history and the transmission timeline, readNewer appends what was logged since, and
 * setRange stretches the clock and the time line over both. Every playhead move goes through the
 * ReplayClock and then render, which redraws only when the position changed, and syncAudio, which
 * plays the transmission under the playhead at 1x. stopAudio resets the audio state so the next
 * syncAudio starts afresh.
 */
#include "replay/replay_window.h"

#include "audio/clip_player.h"
#include "display/form_layout.h"
#include "display/map_style.h"
#include "display/picture_box.h"
#include "display/scene_drawing.h"
#include "display/shape_box.h"
#include "display/track_layer.h"
#include "replay/replay_scene.h"
#include "replay/timeline_view.h"
#include "replay/track_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace kestrovin {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;
// Transmissions are read in pages of this many; a shorter page ends the reading.
constexpr int kTransmissionPage = 1000;
constexpr int kMapBoxWidth = 619; // the live map box, frame included
constexpr int kMapBoxHeight = 644;
constexpr int kTimelineHeight = 120;

QString keyName(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

} // namespace

// Uses the given clock, or else the window's own system clock. m_systemClock is declared before
// m_steady, so it exists before the reference is bound.
ReplayWindow::ReplayWindow(ReplayServices services, QWidget *parent)
    : QWidget(parent, Qt::Window), m_services(std::move(services)),
      m_steady(m_services.clock ? *m_services.clock : m_systemClock),
      m_calibration(map::calibrate())
{
    setObjectName(QStringLiteral("KestrovinReplay"));
    setWindowTitle(tr("Kestrovin — Replay"));
    // Closing the live window ends the viewer, replay or not.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(4);

    auto *menuBar = new QMenuBar(this);
    QMenu *menu = menuBar->addMenu(tr("&Replay"));
    // In the menu for those who look there; added to the window too, so that the keys work
    // wherever the focus is.
    const auto addKeyAction = [this, menu](const QString &text, QList<QKeySequence> keys) {
        QAction *action = menu->addAction(text);
        action->setShortcuts(keys);
        addAction(action);
        return action;
    };
    m_faster = addKeyAction(tr("Play faster"), {QKeySequence(Qt::Key_Plus)});
    connect(m_faster, &QAction::triggered, this, [this] { changeSpeed(1); });
    m_slower = addKeyAction(tr("Play slower"), {QKeySequence(Qt::Key_Minus)});
    connect(m_slower, &QAction::triggered, this, [this] { changeSpeed(-1); });
    QAction *next = addKeyAction(tr("Next transmission"), {QKeySequence(Qt::Key_N)});
    connect(next, &QAction::triggered, this, &ReplayWindow::nextTransmission);
    QAction *previous = addKeyAction(tr("Previous transmission"), {QKeySequence(Qt::Key_P)});
    connect(previous, &QAction::triggered, this, &ReplayWindow::previousTransmission);
    menu->addSeparator();
    // Export has no shortcut, so it is in the menu only.
    QAction *exportAction = menu->addAction(tr("Export tracks as GPX…"));
    connect(exportAction, &QAction::triggered, this, &ReplayWindow::exportTracks);
    QAction *closeAction = addKeyAction(
        tr("Close"), {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    layout->setMenuBar(menuBar);

    // The live map's box, as the main window makes it.
    m_map = new PictureBox(this);
    m_map->setFixedSize(kMapBoxWidth, kMapBoxHeight);
    m_map->setPicture(QStringLiteral(":/map.png"), QStringLiteral(":/map@2x.png"));
    m_map->setScale(map::kPixelsPerUnitX, map::kPixelsPerUnitY);
    m_map->setAutoRedraw(true);
    m_map->setDrawWidth(map::kMarkerPenWidth);
    m_map->setAccessibleName(tr("Map at the playhead"));
    // The track layer is built on m_map. As a member it is destroyed before the QWidget base
    // deletes m_map.
    m_tracks = std::make_unique<TrackLayer>(*m_map);
    layout->addWidget(m_map);

    auto *legend = new QHBoxLayout;
    legend->setContentsMargins(6, 0, 6, 0);
    // The live window's legend, swatch for swatch ("GPS unfix" a lighter blue than its rings).
    const std::pair<std::uint32_t, QString> entries[] = {{bgr(0, 192, 39), tr("RX active")},
                                                         {bgr(0, 255, 127), tr("In use")},
                                                         {bgr(255, 0, 0), tr("Offline")},
                                                         {bgr(64, 64, 255), tr("GPS unfix")}};
    for (const auto &[color, text] : entries) {
        auto *swatch = new ShapeBox(color, this);
        swatch->setFixedSize(17, 9);
        legend->addWidget(swatch);
        auto *label = new QLabel(text, this);
        label->setAccessibleName(text);
        legend->addWidget(label);
        legend->addSpacing(8);
    }
    legend->addStretch();
    layout->addLayout(legend);

    m_timeline = new TimelineView(this);
    m_timeline->setFixedHeight(kTimelineHeight);
    // The time line's seek requests go through seek, like any other move of the playhead.
    connect(m_timeline, &TimelineView::seekRequested, this, &ReplayWindow::seek);
    layout->addWidget(m_timeline);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(6, 0, 6, 0);
    m_play = new QPushButton(tr("Play"), this);
    m_play->setAccessibleName(tr("Play or pause"));
    m_play->setToolTip(tr("Play or pause (Space)"));
    m_play->setAccessibleDescription(
        tr("%1 plays or pauses the replay").arg(keyName(Qt::Key_Space)));
    connect(m_play, &QPushButton::clicked, this, &ReplayWindow::togglePlay);
    controls->addWidget(m_play);
    m_speed = new QComboBox(this);
    m_speed->setAccessibleName(tr("Speed"));
    m_speed->setAccessibleDescription(
        tr("%1 plays faster, %2 slower").arg(keyName(Qt::Key_Plus), keyName(Qt::Key_Minus)));
    m_speed->setToolTip(m_speed->accessibleDescription());
    for (int speed : replay::ReplayClock::kSpeeds)
        m_speed->addItem(tr("%1×").arg(speed), speed);
    // activated fires only on the user's choice, not on setCurrentIndex, so showControls can set
    // the box without calling setSpeed back.
    connect(m_speed, &QComboBox::activated, this,
            [this](int index) { setSpeed(m_speed->itemData(index).toInt()); });
    controls->addWidget(m_speed);
    m_transmissionsOnly = new QCheckBox(tr("Transmissions only"), this);
    m_transmissionsOnly->setAccessibleName(tr("Transmissions only"));
    m_transmissionsOnly->setAccessibleDescription(
        tr("Plays each transmission and jumps to the next; %1 and %2 step to the next and the "
           "previous transmission")
            .arg(keyName(Qt::Key_N), keyName(Qt::Key_P)));
    m_transmissionsOnly->setToolTip(m_transmissionsOnly->accessibleDescription());
    connect(m_transmissionsOnly, &QCheckBox::toggled, this, &ReplayWindow::setTransmissionsOnly);
    controls->addWidget(m_transmissionsOnly);
    m_time = new QLabel(this);
    m_time->setAccessibleName(tr("Time at the playhead"));
    controls->addWidget(m_time, 1, Qt::AlignRight);
    layout->addLayout(controls);

    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &ReplayWindow::tick);
    m_audioTimer = new QTimer(this);
    m_audioTimer->setInterval(kAudioTickMs);
    // Feeds the clip player and stops itself once there is no player or it has finished.
    connect(m_audioTimer, &QTimer::timeout, this, [this] {
        if (m_player)
            m_player->tick();
        if (!m_player || !m_player->isPlaying())
            m_audioTimer->stop();
    });
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kRefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &ReplayWindow::readNewer);
    // With startTimers false, the log is refreshed only when readNewer is called.
    if (m_services.startTimers)
        m_refreshTimer->start();
    // Without both a sound output and an audio focus there is no player, and every audio step
    // returns early.
    if (m_services.sound && m_services.audioFocus)
        m_player = std::make_unique<ClipPlayer>(*m_services.sound, *m_services.audioFocus);
    // Sets the button and the speed box from the clock's starting state: paused, at 1x.
    showControls();
}

ReplayWindow::~ReplayWindow()
{
    // Stops any clip still sounding, and the audio timer, before the members are destroyed.
    stopAudio();
}

bool ReplayWindow::reload(QString &error)
{
    // Everything from the previous read is dropped first, so a failed open leaves nothing stale
    // behind.
    stopAudio();
    m_history = {};
    m_transmissions.clear();
    if (!m_reader.open(m_services.recordingsFolder, error))
        return false;
    for (const auto &change : m_reader.fleetChanges(std::numeric_limits<std::int64_t>::min(),
                                                    std::numeric_limits<std::int64_t>::max()))
        m_history.append(change);
    // Later reads start just after the last change; for example, a last change at 5000 gives 5001.
    // An empty history starts them at 0.
    m_readUntilUtcMs = m_history.empty() ? 0 : m_history.lastUtcMs() + 1;
    // No start time: every transmission is read.
    readTransmissions(std::nullopt);
    setRange();
    // -1 forces render to draw even when the position did not move.
    m_shownUtcMs = -1;
    render();
    return true;
}

void ReplayWindow::readTransmissions(std::optional<std::int64_t> sinceUtcMs)
{
    shiftlog::TransmissionFilter filter;
    filter.sinceUtcMs = sinceUtcMs;
    std::optional<shiftlog::PageCursor> after;
    // Reset so that only what this read sees decides where the next read starts.
    m_rereadFromUtcMs.reset();
    for (;;) {
        const auto page =
            m_reader.transmissions(filter, kTransmissionPage, after, shiftlog::Order::OldestFirst);
        for (const auto &t : page) {
            replay::ReplayTransmission r{t.id, t.startUtcMs, t.endUtcMs, {}, {}};
            for (const auto &unit : t.units)
                r.units.push_back(unit.number - 1);
            m_transmissions.add(std::move(r));
            // Pages come oldest first, so this is the earliest transmission still open.
            if (t.open && !m_rereadFromUtcMs)
                m_rereadFromUtcMs = t.startUtcMs;
        }
        // A short page is the last. For example, 2500 transmissions are read as 1000, 1000 and
        // 500.
        if (static_cast<int>(page.size()) < kTransmissionPage)
            break;
        after = shiftlog::PageCursor{page.back().startUtcMs, page.back().id};
    }
    // With nothing open, the next read begins just past the newest start. An empty timeline leaves
    // it unset, and readNewer then reads from its own mark.
    if (!m_rereadFromUtcMs && !m_transmissions.all().empty())
        m_rereadFromUtcMs = m_transmissions.all().back().startUtcMs + 1;
}

void ReplayWindow::setRange()
{
    // The range covers both the history and the transmissions. For example, history 1000–9000 and
    // transmissions 500–9500 give 500–9500; with neither, it is 0–0.
    std::int64_t first = m_history.empty() ? 0 : m_history.firstUtcMs();
    std::int64_t last = m_history.empty() ? 0 : m_history.lastUtcMs();
    if (!m_transmissions.all().empty()) {
        first = m_history.empty() ? m_transmissions.all().front().startUtcMs
                                  : std::min(first, m_transmissions.all().front().startUtcMs);
        for (const auto &t : m_transmissions.all())
            last = std::max(last, t.endUtcMs);
    }
    m_clock.setRange(first, last);
    m_timeline->setTimeline(&m_transmissions, first, last);
}

void ReplayWindow::readNewer()
{
    // Reads only up to kCommitLagMs before now. For example, at now 100000 with the mark at 97000,
    // changes from 97000 to 98000 are added and the mark moves to 98000.
    const std::int64_t horizon = m_steady.utcMs() - kCommitLagMs;
    // Nothing to read while the horizon has not passed the mark.
    if (horizon <= m_readUntilUtcMs)
        return;
    for (const auto &change : m_reader.fleetChanges(m_readUntilUtcMs, horizon))
        m_history.append(change);
    m_readUntilUtcMs = horizon;
    // Reads again from the first transmission still open, so that one is taken in afresh.
    readTransmissions(m_rereadFromUtcMs.value_or(m_readUntilUtcMs));
    setRange();
    m_shownUtcMs = -1;
    render();
}

void ReplayWindow::showAt(std::int64_t utcMs, std::vector<int> highlighted)
{
    // Pausing stops the playhead timer and the audio.
    setPlaying(false);
    m_highlighted = std::move(highlighted);
    m_clock.seek(utcMs);
    // With the tick's start at the new position, a transmission the playhead lands inside is heard
    // from the playhead, not from its first word.
    m_positionBeforeTick = m_clock.position();
    m_shownUtcMs = -1;
    render();
}

bool ReplayWindow::showTransmission(std::int64_t transmissionId)
{
    const replay::ReplayTransmission *t = m_transmissions.byId(transmissionId);
    if (!t)
        return false;
    // The transmission's units stay picked out until the next showAt; seek leaves them.
    showAt(t->startUtcMs, t->units);
    return true;
}

void ReplayWindow::togglePlay()
{
    setPlaying(!m_clock.playing());
}

void ReplayWindow::setPlaying(bool playing)
{
    m_clock.setPlaying(playing);
    // Reset so the first tick after starting counts only the time since then, not the pause.
    m_lastTickMs = m_steady.steadyMs();
    // Without startTimers, the caller drives tick().
    if (m_services.startTimers) {
        if (m_clock.playing())
            m_timer->start();
        else
            m_timer->stop();
    }
    if (!m_clock.playing())
        stopAudio();
    showControls();
    // Starts the audio of the transmission under the playhead when playing at 1x.
    syncAudio();
}

void ReplayWindow::setSpeed(int speed)
{
    m_clock.setSpeed(speed);
    stopAudio(); // audio plays at 1x only, and starts again where the playhead is
    showControls();
    syncAudio();
}

void ReplayWindow::changeSpeed(int steps)
{
    const auto &speeds = replay::ReplayClock::kSpeeds;
    const auto current = std::find(speeds.begin(), speeds.end(), m_clock.speed());
    // Steps through kSpeeds by index, held at both ends. At 5x one step up gives 10x; at 20x it
    // stays, and setSpeed is not called.
    const auto index =
        std::clamp<std::ptrdiff_t>((current - speeds.begin()) + steps, 0, std::ssize(speeds) - 1);
    if (speeds[static_cast<std::size_t>(index)] != m_clock.speed())
        setSpeed(speeds[static_cast<std::size_t>(index)]);
}

void ReplayWindow::setTransmissionsOnly(bool on)
{
    m_clock.setTransmissionsOnly(on);
    // The effective speed may have moved to or from 1x, so the audio stops and starts again.
    stopAudio();
    showControls();
    syncAudio();
}

void ReplayWindow::seek(std::int64_t utcMs)
{
    m_clock.seek(utcMs);
    // As in showAt, the audio after a seek starts at the playhead.
    m_positionBeforeTick = m_clock.position();
    // Clears the playing transmission, so even the same transmission starts again from the new
    // position.
    stopAudio();
    render();
    syncAudio();
}

bool ReplayWindow::nextTransmission()
{
    const replay::ReplayTransmission *t = m_transmissions.nextAfter(m_clock.position());
    if (t)
        seek(t->startUtcMs);
    return t;
}

bool ReplayWindow::previousTransmission()
{
    const replay::ReplayTransmission *t = m_transmissions.lastBefore(m_clock.position());
    if (t)
        seek(t->startUtcMs);
    return t;
}

void ReplayWindow::keyPressEvent(QKeyEvent *event)
{
    // Space reaches the window when the control with the focus has no use for it: the play
    // button, the check box and the speed box keep theirs.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // Auto-repeat is ignored, so holding Space does not flip play on and off; the key is still
        // taken.
        if (!event->isAutoRepeat())
            togglePlay();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReplayWindow::tick()
{
    // Elapsed time comes from the steady clock, not from the timer interval. For example, ticks 40
    // ms apart at 5x move the playhead 200 ms, and a late tick moves it by the time that really
    // passed.
    const std::int64_t now = m_steady.steadyMs();
    const std::int64_t elapsed = now - m_lastTickMs;
    m_lastTickMs = now;
    // Kept so syncAudio can tell whether a transmission was entered during this tick.
    m_positionBeforeTick = m_clock.position();
    m_clock.advance(elapsed, m_transmissions);
    render();
    syncAudio();
    // The clock stops itself at the end of the range, and the timer and the Pause button follow.
    if (!m_clock.playing()) {
        m_timer->stop();
        showControls();
    }
}

void ReplayWindow::render()
{
    const std::int64_t at = m_clock.position();
    // Callers set m_shownUtcMs to -1 to force a redraw after the data or the highlights change.
    if (at == m_shownUtcMs)
        return;
    m_shownUtcMs = at;
    // Asked at each draw, so it follows the live map's setting; with no callback there are no
    // tracks.
    const int minutes = m_services.trackMinutes ? m_services.trackMinutes() : 0;
    drawScene(*m_map, *m_tracks,
              replay::sceneAt(m_history, m_calibration, at, minutes * kMinuteMs, m_highlighted));
    m_timeline->setPlayhead(at);
    m_time->setText(timeInWords(at));
}

QString ReplayWindow::timeInWords(std::int64_t utcMs) const
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(utcMs).toLocalTime();
    // Local time, with the locale's day and month names, in a translatable pattern.
    return QLocale().toString(time, tr("dddd d MMMM yyyy, HH:mm:ss"));
}

void ReplayWindow::showControls()
{
    m_play->setText(m_clock.playing() ? tr("Pause") : tr("Play"));
    const int index = m_speed->findData(m_clock.speed());
    if (index >= 0)
        m_speed->setCurrentIndex(index);
    // In transmissions-only mode the effective speed is 1x, so the speed controls are disabled.
    m_speed->setEnabled(!m_clock.transmissionsOnly());
    m_faster->setEnabled(!m_clock.transmissionsOnly());
    m_slower->setEnabled(!m_clock.transmissionsOnly());
}

void ReplayWindow::stopAudio()
{
    if (m_player && m_player->isPlaying())
        m_player->stop();
    m_audioTimer->stop();
    // Lets the next syncAudio start the transmission under the playhead again.
    m_audioTransmission = 0;
}

void ReplayWindow::syncAudio()
{
    if (!m_player)
        return;
    // Audio plays only while playing at an effective 1x.
    if (!m_clock.playing() || m_clock.effectiveSpeed() != 1) {
        stopAudio();
        return;
    }
    // Past a transmission's end the sound output still plays what it holds of it.
    const replay::ReplayTransmission *t = m_transmissions.at(m_clock.position());
    // No transmission, or the one already started: nothing changes, so its audio runs on across
    // ticks.
    if (!t || t->id == m_audioTransmission)
        return;
    stopAudio();
    m_audioTransmission = t->id;
    // The transmission's audio from the playhead on, its parts found where they are now.
    replay::ReplayTransmission withAudio = *t;
    // The audio slices are read from the log at each start; the timeline holds none.
    for (const auto &slice : m_reader.audioSlices(t->id))
        withAudio.slices.push_back({slice.path, slice.firstSample, slice.samples});
    std::vector<audio_export::Slice> slices;
    // A transmission the playhead entered during this tick is heard from its first word.
    const std::int64_t from =
        t->startUtcMs > m_positionBeforeTick ? t->startUtcMs : m_clock.position();
    for (const auto &slice : replay::TransmissionTimeline::audioFrom(withAudio, from))
        if (!slice.path.empty())
            slices.push_back({slice.path, slice.firstSample, slice.samples});
    std::string message;
    if (slices.empty() || !m_player->play(std::move(slices), {}, message))
        return; // nothing to hear; the map plays on
    // One tick right away fills the output before the audio timer first fires.
    m_player->tick();
    if (m_services.startTimers)
        m_audioTimer->start();
}

void ReplayWindow::exportTracks()
{
    const QString file = QFileDialog::getSaveFileName(
        this, tr("Export tracks"), m_services.recordingsFolder + QStringLiteral("/tracks.gpx"),
        tr("GPX tracks (*.gpx)"));
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    // Error text from exportTrack goes to a temporary file; only its first line, up to 511
    // characters, is shown.
    std::FILE *errors = std::tmpfile();
    const int status =
        replay::exportTrack(m_services.recordingsFolder, {}, m_services.names, file, errors);
    QString why;
    // When the temporary file could not be made, the warning is shown with no reason.
    if (status != 0 && errors) {
        std::rewind(errors);
        char line[512] = {};
        if (std::fgets(line, sizeof line, errors))
            why = QString::fromLocal8Bit(line).trimmed();
    }
    if (errors)
        std::fclose(errors);
    if (status != 0)
        QMessageBox::warning(this, windowTitle(),
                             tr("The tracks could not be exported: %1").arg(why));
}

} // namespace kestrovin
