/*
 * Shows the shift log as a filterable table of transmissions, read through a LogReader and a
 * TransmissionModel, and plays, exports and names units from it. The filter controls build one
 * TransmissionFilter that both the model and the row count use. Nothing is read until showAndRaise
 * opens the log, and applyFilter does nothing before that. Playback runs through ClipPlayback,
 * whose finished signal resets the playing state. An audio export runs on its own thread and posts
 * its result back; a CSV export is written at once. After a live transmission ends, a timer polls
 * the model for newer rows.
 */
#include "logview/shift_log_window.h"

#include "audio/audio_export.h"
#include "audio/transmission_csv.h"
#include "base/message_box.h"
#include "logview/transmission_model.h"
#include "logview/unit_list.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace kestrovin::logview {
namespace {

using shiftlog::LoggedTransmission;

constexpr std::int64_t kHourMs = 60LL * 60 * 1000;
constexpr int kMaxMinimumSeconds = 24 * 60 * 60;
constexpr int kExportPageRows = 1000;

// Orders by start time, with the id breaking ties, so transmissions that share a start keep a
// fixed order.
bool olderThan(const LoggedTransmission &a, const LoggedTransmission &b)
{
    return a.startUtcMs != b.startUtcMs ? a.startUtcMs < b.startUtcMs : a.id < b.id;
}

QString unitListProblemText(const UnitList &list)
{
    // Each message quotes the offending item, so the user sees which part of the unit list to
    // change.
    const QString item = QString::fromStdString(list.item);
    switch (list.problem) {
    case UnitListProblem::None:
        return {};
    case UnitListProblem::NotANumber:
        return ShiftLogWindow::tr("\"%1\" is not a unit number; type units like 3, 7-9.").arg(item);
    case UnitListProblem::RangeWithoutEnd:
        return ShiftLogWindow::tr("The range \"%1\" needs a last unit, as in 7-9.").arg(item);
    case UnitListProblem::NoSuchUnit:
        return ShiftLogWindow::tr("\"%1\" names no unit; units are 1 to 24.").arg(item);
    case UnitListProblem::Backwards:
        return ShiftLogWindow::tr("The range \"%1\" runs backwards.").arg(item);
    }
    return {};
}

} // namespace

// Members are initialised in declaration order. The reader's name lambda reads m_names through
// this, and the model is given the reader and the names. m_services.wavePlatform is dereferenced
// here, so it must be set. A missing audio focus falls back to the window's own.
ShiftLogWindow::ShiftLogWindow(ShiftLogServices services, QWidget *parent)
    : QWidget(parent, Qt::Window), m_services(std::move(services)),
      m_names(m_services.loadNames ? m_services.loadNames() : UnitNames{}),
      m_reader([this](int number) { return m_names.name(number); }),
      m_model(new TransmissionModel(m_reader, m_names, this)),
      m_playback(*m_services.wavePlatform,
                 m_services.audioFocus ? *m_services.audioFocus : m_ownFocus),
      m_refreshTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("ShiftLog"));
    setWindowTitle(tr("Kestrovin — Shift log"));
    // A caller that supplies chooseSaveFile or askName replaces these dialogs. Otherwise the
    // window asks with Qt dialogs, and the save dialog starts in the log folder.
    if (!m_services.chooseSaveFile) {
        m_services.chooseSaveFile = [this](const QString &caption, const QString &filters) {
            return QFileDialog::getSaveFileName(this, caption, m_services.folder, filters);
        };
    }
    if (!m_services.askName) {
        m_services.askName = [this](int number, const QString &current) -> std::optional<QString> {
            bool ok = false;
            const QString name =
                QInputDialog::getText(this, tr("Name unit %1").arg(number),
                                      tr("Name of unit %1 (empty for none):").arg(number),
                                      QLineEdit::Normal, current, &ok);
            // A cancelled dialog gives nullopt, which nameUnit takes as no change. An accepted
            // empty text is a name too, asking for none.
            return ok ? std::optional<QString>(name) : std::nullopt;
        };
    }

    connect(&m_playback, &ClipPlayback::finished, this, &ShiftLogWindow::playbackEnded);
    // Only transmissionEnded starts this timer, and only refreshNewer stops it.
    m_refreshTimer->setInterval(kRefreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &ShiftLogWindow::refreshNewer);

    buildControls();
    resize(780, 520);
}

ShiftLogWindow::~ShiftLogWindow()
{
    // QWidget deletes the controls only after this part of the window is gone, and a line edit
    // that loses the focus then still reports that its editing finished.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // A running audio export posts back to this window, so destruction waits for its thread.
    if (m_export.joinable())
        m_export.join();
}

void ShiftLogWindow::buildControls()
{
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };

    m_units = new QLineEdit(this);
    m_units->setObjectName(QStringLiteral("units"));
    m_units->setPlaceholderText(tr("all, or e.g. 3, 7-9"));
    m_units->setAccessibleName(tr("Units"));
    m_units->setAccessibleDescription(tr("Unit numbers and ranges to list; empty for all"));
    connect(m_units, &QLineEdit::editingFinished, this, &ShiftLogWindow::applyFilter);

    m_timeRange = new QComboBox(this);
    m_timeRange->setObjectName(QStringLiteral("timeRange"));
    m_timeRange->addItem(tr("Any time"), static_cast<int>(TimeRange::Any));
    m_timeRange->addItem(tr("Today"), static_cast<int>(TimeRange::Today));
    m_timeRange->addItem(tr("Last hour"), static_cast<int>(TimeRange::LastHour));
    m_timeRange->addItem(tr("Between"), static_cast<int>(TimeRange::Between));
    m_timeRange->setAccessibleName(tr("Time range"));
    connect(m_timeRange, &QComboBox::currentIndexChanged, this, [this] {
        updateTimeRangeControls();
        applyFilter();
    });

    // An injected clock wins over the system clock, here and in applyFilter, so the default From
    // and To and the Today and Last hour ranges follow the same time.
    const Clock &clock = m_services.clock ? *m_services.clock : m_systemClock;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock.utcMs()).toLocalTime();
    // From starts an hour before now: kHourMs / 1000 is 3600 seconds.
    m_from = new QDateTimeEdit(now.addSecs(-kHourMs / 1000), this);
    m_from->setObjectName(QStringLiteral("from"));
    m_from->setAccessibleName(tr("From"));
    m_to = new QDateTimeEdit(now, this);
    m_to->setObjectName(QStringLiteral("to"));
    m_to->setAccessibleName(tr("To"));
    for (QDateTimeEdit *edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QLocale().dateTimeFormat(QLocale::ShortFormat));
        connect(edit, &QDateTimeEdit::editingFinished, this, &ShiftLogWindow::applyFilter);
    }

    m_minimumSeconds = new QSpinBox(this);
    m_minimumSeconds->setObjectName(QStringLiteral("minimumDuration"));
    m_minimumSeconds->setRange(0, kMaxMinimumSeconds);
    m_minimumSeconds->setSuffix(tr(" s"));
    m_minimumSeconds->setSpecialValueText(tr("any"));
    m_minimumSeconds->setAccessibleName(tr("Minimum duration in seconds"));
    // The minimum duration and the name text refilter on every change. The unit list and the dates
    // wait until editing finishes.
    connect(m_minimumSeconds, &QSpinBox::valueChanged, this, &ShiftLogWindow::applyFilter);

    m_nameText = new QLineEdit(this);
    m_nameText->setObjectName(QStringLiteral("nameText"));
    m_nameText->setPlaceholderText(tr("part of a unit's name"));
    m_nameText->setAccessibleName(tr("Unit name contains"));
    connect(m_nameText, &QLineEdit::textChanged, this, &ShiftLogWindow::applyFilter);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("transmissions"));
    m_table->setAccessibleName(tr("Transmissions"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false); // Tab leaves the list for the buttons
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for a date and time and a duration in the locale's words; the user may
    // widen them.
    const QFontMetrics metrics(m_table->font());
    constexpr int kCellPadding = 24; // pixels: the cell's margins and the play mark
    // The time column is measured with the current time's text plus padding on both sides. The
    // duration column uses the text for 599 900 ms plus one padding.
    m_table->horizontalHeader()->resizeSection(
        TransmissionModel::Time,
        metrics.horizontalAdvance(TransmissionModel::timeText(clock.utcMs())) + 2 * kCellPadding);
    m_table->horizontalHeader()->resizeSection(
        TransmissionModel::Duration,
        metrics.horizontalAdvance(TransmissionModel::durationText(599'900)) + kCellPadding);
    m_table->horizontalHeader()->setSectionResizeMode(TransmissionModel::Units,
                                                      QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(TransmissionModel::Position,
                                                      QHeaderView::ResizeToContents);
    // Enter and a double click both activate a row.
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex &index) {
        m_table->setCurrentIndex(index);
        playCurrent();
    });
    auto *stop = new QShortcut(QKeySequence(Qt::Key_Space), m_table);
    // Space stops playback only while the table has the focus, so typing a space in a filter field
    // does not trigger it.
    stop->setContext(Qt::WidgetShortcut);
    connect(stop, &QShortcut::activated, this, &ShiftLogWindow::stopPlayback);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // indexAt gives an invalid index when the request comes from the keyboard or from empty
        // space, and then the current row is used. With no current row, no menu opens.
        QModelIndex index = m_table->indexAt(at);
        if (!index.isValid())
            index = m_table->currentIndex(); // the menu key
        if (!index.isValid())
            return;
        QMenu *menu = buildRowMenu(index.row(), this);
        // The menu is deleted when it closes, so each request builds a fresh one and none pile up
        // under the window.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(at));
    });

    m_play = new QPushButton(tr("&Play"), this);
    m_play->setObjectName(QStringLiteral("play"));
    m_play->setAccessibleName(tr("Play the selected transmission"));
    connect(m_play, &QPushButton::clicked, this, &ShiftLogWindow::playCurrent);
    m_stop = new QPushButton(tr("&Stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setAccessibleName(tr("Stop playing"));
    // Stop is enabled only while something plays: play enables it and playbackEnded disables it.
    m_stop->setEnabled(false);
    connect(m_stop, &QPushButton::clicked, this, &ShiftLogWindow::stopPlayback);

    m_exportScope = new QComboBox(this);
    m_exportScope->setObjectName(QStringLiteral("exportScope"));
    m_exportScope->addItem(tr("Selected transmissions"), static_cast<int>(ExportScope::Selected));
    m_exportScope->addItem(tr("Every transmission in the filter"),
                           static_cast<int>(ExportScope::AllInFilter));
    m_exportScope->setAccessibleName(tr("What to export"));
    m_exportAudio = new QPushButton(tr("Export &audio…"), this);
    m_exportAudio->setObjectName(QStringLiteral("exportAudio"));
    m_exportAudio->setAccessibleName(tr("Export audio to WAV, FLAC or Ogg Opus"));
    connect(m_exportAudio, &QPushButton::clicked, this, &ShiftLogWindow::chooseAndExportAudio);
    m_exportCsv = new QPushButton(tr("Export &CSV…"), this);
    m_exportCsv->setObjectName(QStringLiteral("exportCsv"));
    m_exportCsv->setAccessibleName(tr("Export the list as CSV"));
    connect(m_exportCsv, &QPushButton::clicked, this, &ShiftLogWindow::chooseAndExportCsv);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setAccessibleName(tr("Number of transmissions"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAccessibleName(tr("Status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status->setWordWrap(true);

    auto *filters = new QGridLayout;
    filters->addWidget(label(tr("&Units:"), m_units), 0, 0);
    filters->addWidget(m_units, 0, 1);
    filters->addWidget(label(tr("&Time:"), m_timeRange), 0, 2);
    filters->addWidget(m_timeRange, 0, 3);
    filters->addWidget(label(tr("&From:"), m_from), 0, 4);
    filters->addWidget(m_from, 0, 5);
    filters->addWidget(label(tr("T&o:"), m_to), 0, 6);
    filters->addWidget(m_to, 0, 7);
    filters->addWidget(label(tr("At &least:"), m_minimumSeconds), 1, 0);
    filters->addWidget(m_minimumSeconds, 1, 1);
    filters->addWidget(label(tr("&Name contains:"), m_nameText), 1, 2);
    filters->addWidget(m_nameText, 1, 3, 1, 5);
    filters->setColumnStretch(1, 1);
    filters->setColumnStretch(3, 1);

    auto *actions = new QHBoxLayout;
    actions->addWidget(m_play);
    actions->addWidget(m_stop);
    actions->addStretch(1);
    actions->addWidget(label(tr("E&xport:"), m_exportScope));
    actions->addWidget(m_exportScope);
    actions->addWidget(m_exportAudio);
    actions->addWidget(m_exportCsv);

    auto *footer = new QHBoxLayout;
    footer->addWidget(m_count);
    footer->addWidget(m_status, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);
    layout->addLayout(actions);
    layout->addLayout(footer);

    // Called once here so From and To start disabled unless Between is the first choice.
    updateTimeRangeControls();
}

void ShiftLogWindow::showAndRaise()
{
    // The log opens on the first showing, or again after a failed open. Once it is open, showing
    // the window again keeps the current filter and rows.
    if (!m_open)
        openLog();
    show();
    raise();
    activateWindow();
    m_table->setFocus();
}

bool ShiftLogWindow::openLog()
{
    // Names are reloaded before the reader opens, because the reader's name lambda and the model
    // both read m_names.
    if (m_services.loadNames)
        m_names = m_services.loadNames();
    QString error;
    m_open = m_reader.open(m_services.folder, error);
    if (!m_open) {
        showProblem(tr("The shift log cannot be shown: %1.").arg(error));
        return false;
    }
    // A successful open lists at once with whatever the controls hold.
    applyFilter();
    return true;
}

void ShiftLogWindow::updateTimeRangeControls()
{
    const bool between = m_timeRange->currentData().toInt() == static_cast<int>(TimeRange::Between);
    m_from->setEnabled(between);
    m_to->setEnabled(between);
}

void ShiftLogWindow::applyFilter()
{
    if (!m_open)
        return;
    // A bad unit list only reports the problem and leaves the previous filter and rows in place.
    const UnitList units = parseUnitList(m_units->text().toStdString());
    if (units.problem != UnitListProblem::None) {
        showProblem(unitListProblemText(units));
        return;
    }
    shiftlog::TransmissionFilter filter;
    filter.units = units.units;
    const Clock &clock = m_services.clock ? *m_services.clock : m_systemClock;
    const std::int64_t now = clock.utcMs();
    switch (static_cast<TimeRange>(m_timeRange->currentData().toInt())) {
    case TimeRange::Any:
        break;
    case TimeRange::Today: {
        // Today runs from local midnight to the next local midnight, both as UTC milliseconds. On
        // a day when the clocks change, that span is 23 or 25 hours.
        const QDate today = QDateTime::fromMSecsSinceEpoch(now).toLocalTime().date();
        filter.sinceUtcMs = today.startOfDay().toMSecsSinceEpoch();
        filter.untilUtcMs = today.addDays(1).startOfDay().toMSecsSinceEpoch();
        break;
    }
    case TimeRange::LastHour:
        // Last hour has a start but no end.
        filter.sinceUtcMs = now - kHourMs;
        break;
    case TimeRange::Between:
        filter.sinceUtcMs = m_from->dateTime().toMSecsSinceEpoch();
        filter.untilUtcMs = m_to->dateTime().toMSecsSinceEpoch();
        // Equal ends are accepted. Only a range whose end comes before its start is refused, and
        // the old filter then stays.
        if (*filter.untilUtcMs < *filter.sinceUtcMs) {
            showProblem(tr("The time range ends before it begins."));
            return;
        }
        break;
    }
    // The spin box's 0, shown as "any", gives a minimum of 0 ms; 90 gives 90000.
    filter.minDurationMs = std::int64_t{m_minimumSeconds->value()} * 1000;
    filter.nameText = m_nameText->text().trimmed();

    m_model->setFilter(filter);
    // The count comes from the reader with the same filter, separately from the rows the model
    // holds.
    const std::int64_t count = m_reader.count(filter);
    m_count->setText(tr("%n transmission(s)", "", static_cast<int>(count)));
    // A filter that applies clears any earlier problem from the status line.
    showStatus({});
}

void ShiftLogWindow::playCurrent()
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid()) {
        showStatus(tr("Choose a transmission to play."));
        return;
    }
    play(m_model->transmission(current.row()));
}

void ShiftLogWindow::play(const LoggedTransmission &t)
{
    std::vector<audio_export::Slice> slices;
    for (const shiftlog::AudioSliceFile &slice : m_reader.audioSlices(t.id)) {
        // Playback is all or nothing: one missing part stops it. An audio export instead skips
        // missing parts and counts them.
        if (slice.path.empty()) {
            showProblem(tr("The recording of this transmission is no longer in %1.")
                            .arg(m_services.folder));
            return;
        }
        slices.push_back({slice.path, slice.firstSample, slice.samples});
    }
    if (slices.empty()) {
        showProblem(tr("This transmission has no recorded audio."));
        return;
    }
    QString why;
    // The playing state changes only after the player accepts the slices, so a refusal leaves the
    // table mark and Stop as they were.
    if (!m_playback.play(std::move(slices), why)) {
        showProblem(tr("The transmission cannot be played: %1").arg(why));
        return;
    }
    m_playingId = t.id;
    m_model->setPlaying(m_playingId);
    m_stop->setEnabled(true);
    showStatus(
        tr("Playing the transmission of %1.").arg(TransmissionModel::timeText(t.startUtcMs)));
}

void ShiftLogWindow::stopPlayback()
{
    // Nothing is reset here. playbackEnded resets the state when ClipPlayback emits finished.
    m_playback.stop();
}

void ShiftLogWindow::playbackEnded(ClipPlayer::End end, const QString &message)
{
    // Every kind of end clears the playing mark and disables Stop before the message is chosen.
    m_playingId.reset();
    m_model->setPlaying(std::nullopt);
    m_stop->setEnabled(false);
    switch (end) {
    case ClipPlayer::End::Played:
        showStatus(tr("Played to the end."));
        break;
    case ClipPlayer::End::Stopped:
        showStatus(tr("Stopped."));
        break;
    case ClipPlayer::End::Failed:
        showProblem(message);
        break;
    }
}

void ShiftLogWindow::transmissionEnded(const fleet::Transmission &)
{
    // The writer commits on its own thread; the row is read once it is there.
    m_refreshTriesLeft = kRefreshTries;
    m_refreshTimer->start();
}

void ShiftLogWindow::refreshNewer()
{
    // Polling stops when the log is not open, when a tick fetched new rows, or when the tries run
    // out. The pre-decrement makes kRefreshTries the number of ticks: 3 gives ticks that leave 2,
    // 1 and then 0. The count label is refreshed only when polling stops.
    if (!m_open || m_model->fetchNewer() > 0 || --m_refreshTriesLeft <= 0) {
        m_refreshTimer->stop();
        if (m_open)
            m_count->setText(
                tr("%n transmission(s)", "", static_cast<int>(m_reader.count(m_model->filter()))));
    }
}

std::vector<LoggedTransmission> ShiftLogWindow::transmissionsFor(ExportScope scope) const
{
    std::vector<LoggedTransmission> list;
    if (scope == ExportScope::Selected) {
        // Selected rows arrive in selection order, so they are sorted oldest first. They are not
        // checked for being open.
        for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
            list.push_back(m_model->transmission(index.row()));
        std::sort(list.begin(), list.end(), olderThan);
        return list;
    }
    std::optional<shiftlog::PageCursor> after;
    for (;;) {
        const auto page = m_reader.transmissions(m_model->filter(), kExportPageRows, after,
                                                 shiftlog::Order::OldestFirst);
        // The whole filter is read page by page from the reader, not from the model's loaded rows,
        // and transmissions still open are left out.
        for (const LoggedTransmission &t : page)
            if (!t.open)
                list.push_back(t);
        if (static_cast<int>(page.size()) < kExportPageRows)
            return list;
        // A last page of exactly kExportPageRows rows costs one more query, which returns nothing.
        after = shiftlog::PageCursor{page.back().startUtcMs, page.back().id};
    }
}

void ShiftLogWindow::chooseAndExportAudio()
{
    const QString path = m_services.chooseSaveFile(
        tr("Export audio"), tr("Ogg Opus (*.opus);;FLAC (*.flac);;WAV (*.wav)"));
    if (!path.isEmpty())
        exportAudio(static_cast<ExportScope>(m_exportScope->currentData().toInt()), path);
}

void ShiftLogWindow::chooseAndExportCsv()
{
    const QString path = m_services.chooseSaveFile(tr("Export the list"), tr("CSV (*.csv)"));
    if (!path.isEmpty())
        exportCsv(static_cast<ExportScope>(m_exportScope->currentData().toInt()), path);
}

void ShiftLogWindow::exportAudio(ExportScope scope, const QString &path)
{
    // One export at a time: m_export must be joined before it can take a new thread, and the
    // finishing callback does that join.
    if (m_exporting) {
        showStatus(tr("An export is still being written."));
        return;
    }
    const std::vector<LoggedTransmission> list = transmissionsFor(scope);
    if (list.empty()) {
        showProblem(scope == ExportScope::Selected ? tr("Select the transmissions to export.")
                                                   : tr("No transmission passes the filter."));
        return;
    }
    std::vector<audio_export::Slice> slices;
    std::set<int> units;
    // missing counts slices, not transmissions, so one transmission split across parts can add
    // more than one.
    int missing = 0;
    for (const LoggedTransmission &t : list) {
        for (const shiftlog::LoggedUnit &unit : t.units)
            units.insert(unit.number);
        for (const shiftlog::AudioSliceFile &slice : m_reader.audioSlices(t.id)) {
            if (slice.path.empty())
                ++missing;
            else
                slices.push_back({slice.path, slice.firstSample, slice.samples});
        }
    }
    if (slices.empty()) {
        showProblem(tr("The recordings of these transmissions are no longer there."));
        return;
    }
    // The tags say who spoke and when, in words any player shows.
    audio_export::Tags tags;
    // Both scopes give the list oldest first, so the date is the earliest start.
    tags.date = audio_export::isoUtc(list.front().startUtcMs);
    tags.title = tr("Transmissions from %1").arg(QString::fromStdString(tags.date)).toStdString();
    // The set gives each unit once, in ascending number order, each written as its label in the
    // names.
    for (const int unit : units) {
        if (!tags.artist.empty())
            tags.artist += ", ";
        tags.artist += m_names.label(unit);
    }
    tags.comment = tr("Kestrovin shift log: %n transmission(s)", "", static_cast<int>(list.size()))
                       .toStdString();

    m_exporting = true;
    m_exportAudio->setEnabled(false);
    showStatus(tr("Exporting %n transmission(s)…", "", static_cast<int>(list.size())));
    // A long export is written off the window's thread, so the viewer goes on meanwhile.
    m_export = std::thread([this, slices = std::move(slices), out = path.toStdString(), tags,
                            missing, path] {
        // The thread works only on its own copies of the slices, the output path and the tags, and
        // touches no widget. Its result goes back through a queued call that runs on the window's
        // thread.
        const QString error = QString::fromStdString(audio_export::exportSlices(slices, out, tags));
        QMetaObject::invokeMethod(
            this,
            [this, error, missing, path] {
                // The thread may still be returning from its lambda when this runs, so the join
                // waits only briefly. A joinable std::thread must be joined before m_export is
                // assigned again, or std::terminate is called.
                if (m_export.joinable())
                    m_export.join();
                m_exporting = false;
                m_exportAudio->setEnabled(true);
                if (!error.isEmpty())
                    showProblem(error);
                else if (missing > 0)
                    showStatus(
                        tr("Exported to %1; %n recording part(s) could not be found.", "", missing)
                            .arg(path));
                else
                    showStatus(tr("Exported to %1.").arg(path));
                // exportFinished carries the error text, which is empty on success.
                emit exportFinished(error);
            },
            Qt::QueuedConnection);
    });
}

void ShiftLogWindow::waitForExport()
{
    // Joins without clearing m_exporting. The queued callback still runs later, finds the thread
    // already joined, and re-enables the button.
    if (m_export.joinable())
        m_export.join();
}

void ShiftLogWindow::exportCsv(ExportScope scope, const QString &path)
{
    // An empty list still writes a file holding only the header.
    const std::vector<LoggedTransmission> list = transmissionsFor(scope);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        showProblem(tr("\"%1\" cannot be written: %2").arg(path, file.errorString()));
        return;
    }
    std::string text = audio_export::transmissionCsvHeader();
    for (const LoggedTransmission &t : list) {
        audio_export::TransmissionRow row;
        row.startUtcMs = t.startUtcMs;
        row.endUtcMs = t.endUtcMs;
        for (const shiftlog::LoggedUnit &unit : t.units) {
            row.units.push_back(unit.number);
            row.names.push_back(m_names.name(unit.number));
        }
        const auto slices = m_reader.audioSlices(t.id);
        // The row points at the first slice's file and first sample, with samples summed over all
        // slices.
        if (!slices.empty()) {
            row.file = slices.front().path;
            row.firstSample = slices.front().firstSample;
            for (const auto &slice : slices)
                row.samples += slice.samples;
        }
        text += audio_export::transmissionCsvLine(row);
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any earlier file at the path as it was.
    if (!file.commit()) {
        showProblem(tr("\"%1\" cannot be written: %2").arg(path, file.errorString()));
        return;
    }
    showStatus(tr("Wrote %n transmission(s) to %1.", "", static_cast<int>(list.size())).arg(path));
}

QMenu *ShiftLogWindow::buildRowMenu(int row, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAccessibleName(tr("Transmission menu"));
    const LoggedTransmission t = m_model->transmission(row);
    // Play makes the menu's row current and plays it, just as the Play button would.
    menu->addAction(tr("&Play"), this, [this, row] {
        m_table->setCurrentIndex(m_model->index(row, 0));
        playCurrent();
    });
    if (m_services.showOnMap)
        menu->addAction(tr("Show on &map"), this, [this, id = t.id] { m_services.showOnMap(id); });
    for (const shiftlog::LoggedUnit &unit : t.units) {
        // With one unit, the entry reads "Name this unit…". With several, there is one entry per
        // unit, each showing its number.
        const QString text =
            t.units.size() == 1 ? tr("&Name this unit…") : tr("Name unit %1…").arg(unit.number);
        menu->addAction(text, this, [this, number = unit.number] { nameUnit(number); });
    }
    return menu;
}

void ShiftLogWindow::nameUnit(int number)
{
    // Asks with the current name filled in. nullopt means the user cancelled, and nothing changes.
    const auto name = m_services.askName(number, QString::fromStdString(m_names.name(number)));
    if (!name)
        return;
    QString error;
    // Without a saveName service the name cannot be stored, and the message falls back to a
    // general one.
    if (!m_services.saveName || !m_services.saveName(number, *name, error)) {
        showProblem(error.isEmpty() ? tr("The name cannot be stored.") : error);
        return;
    }
    // When a loadNames service exists, names are reloaded from it so the window shows what was
    // stored. Otherwise only the local copy changes.
    if (m_services.loadNames)
        m_names = m_services.loadNames();
    else
        m_names.set(number, name->toStdString());
    m_model->namesChanged();
    if (!m_nameText->text().trimmed().isEmpty())
        applyFilter(); // which units match the name text may have changed
    // The status reads the name back from m_names, not from the typed text.
    const QString stored = QString::fromStdString(m_names.name(number));
    showStatus(stored.isEmpty() ? tr("Unit %1 has no name now.").arg(number)
                                : tr("Unit %1 is now called \"%2\".").arg(number).arg(stored));
}

QString ShiftLogWindow::statusText() const
{
    return m_status->text();
}

void ShiftLogWindow::showStatus(const QString &text)
{
    m_status->setText(text);
}

void ShiftLogWindow::showProblem(const QString &text)
{
    m_status->setText(text);
    // Problems always go to the status line. They also go to a message box, but only when one is
    // provided and the window is visible.
    if (m_services.messageBox && isVisible())
        m_services.messageBox->notice(text.toStdString(), windowTitle().toStdString());
}

void ShiftLogWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window stops any playback.
    stopPlayback();
    event->accept();
}

} // namespace kestrovin::logview
