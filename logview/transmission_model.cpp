/*
 * Lists the log reader's transmissions as a flat table, newest first. fetchMore reads pages going
 * back in time from m_olderCursor and appends them. fetchNewer reads forward, oldest first, from
 * m_newerCursor and inserts each finished row at its sorted place. Open transmissions are never
 * listed, and m_ids keeps a row that both directions reach from being added twice. setFilter
 * clears all of this state and reads the first page again, and setPlaying marks one row as
 * playing.
 */
#include "logview/transmission_model.h"

#include "display/unit_details.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QStyle>

#include <algorithm>

namespace kestrovin::logview {
namespace {

using shiftlog::LoggedTransmission;
using shiftlog::PageCursor;

// A page cursor is the pair of start time and id, so rows that start in the same millisecond still
// have a fixed order.
PageCursor keyOf(const LoggedTransmission &t)
{
    return {t.startUtcMs, t.id};
}

// The strict order used for sorting: a later start comes first, and on equal starts the higher id
// comes first, so (1000, id 7) sorts before (1000, id 5).
bool newerThan(const LoggedTransmission &a, const LoggedTransmission &b)
{
    return a.startUtcMs != b.startUtcMs ? a.startUtcMs > b.startUtcMs : a.id > b.id;
}

// The locale's short date and time, with seconds: an operator looks for "14:32:05".
QString withSeconds(QString timeFormat)
{
    // A format that already shows seconds is returned unchanged. Otherwise ":ss" goes after the
    // last "mm", so "HH:mm" becomes "HH:mm:ss". A format without "mm" is also returned unchanged.
    if (timeFormat.contains(QLatin1Char('s')))
        return timeFormat;
    const qsizetype minutes = timeFormat.lastIndexOf(QLatin1String("mm"));
    if (minutes >= 0)
        timeFormat.insert(minutes + 2, QLatin1String(":ss"));
    return timeFormat;
}

} // namespace

TransmissionModel::TransmissionModel(const shiftlog::LogReader &reader, const UnitNames &names,
                                     QObject *parent)
    : QAbstractTableModel(parent), m_reader(reader), m_names(names)
{
}

void TransmissionModel::setFilter(const shiftlog::TransmissionFilter &filter)
{
    // The reset tells views to drop every row before the state is cleared. The first page is read
    // only after endResetModel, as an ordinary insertion.
    beginResetModel();
    m_filter = filter;
    m_rows.clear();
    m_ids.clear();
    m_olderCursor.reset();
    m_newerCursor.reset();
    m_allOlderRead = false;
    endResetModel();
    fetchMore({});
}

void TransmissionModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // Only the very first page sets the newer cursor. A first page that held only open rows still
    // sets m_olderCursor, so later pages never count as first.
    const bool first = m_rows.empty() && !m_olderCursor;
    const auto page = m_reader.transmissions(m_filter, kPageRows, m_olderCursor);
    // A short page means nothing older is left, which makes canFetchMore false from then on.
    m_allOlderRead = static_cast<int>(page.size()) < kPageRows;
    if (!page.empty())
        m_olderCursor = keyOf(page.back());
    if (first && !page.empty()) {
        // Newer rows are looked for after the newest one, or just before the oldest that is
        // still open, so that it is listed once it ends.
        m_newerCursor = keyOf(page.front());
        // The page is newest first, so the last open row seen is the oldest one. The cursor
        // therefore ends one id below the oldest open transmission.
        for (const LoggedTransmission &t : page)
            if (t.open)
                m_newerCursor = PageCursor{t.startUtcMs, t.id - 1};
    }
    std::vector<LoggedTransmission> closed;
    // Rows already inserted by fetchNewer are skipped here, and so are rows that are still open.
    for (const LoggedTransmission &t : page)
        if (!t.open && !m_ids.contains(t.id))
            closed.push_back(t);
    if (closed.empty())
        return;
    const int at = static_cast<int>(m_rows.size());
    // Every older page sorts after all current rows, so its rows are appended at the end.
    beginInsertRows({}, at, at + static_cast<int>(closed.size()) - 1);
    for (LoggedTransmission &t : closed) {
        m_ids.insert(t.id);
        m_rows.push_back(std::move(t));
    }
    endInsertRows();
}

bool TransmissionModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_allOlderRead;
}

// Pages forward until a short page and returns how many rows it added. `after` moves over every
// row, but m_newerCursor stops before the first open one. For closed A, open B, closed C, the
// cursor stays on A and C is inserted. The next call reads B and C again, and C is then skipped
// through m_ids.
int TransmissionModel::fetchNewer()
{
    int added = 0;
    std::optional<PageCursor> after = m_newerCursor;
    bool blocked = false; // an open transmission holds the cursor back
    for (;;) {
        const auto page =
            m_reader.transmissions(m_filter, kPageRows, after, shiftlog::Order::OldestFirst);
        for (const LoggedTransmission &t : page) {
            after = keyOf(t);
            if (t.open) {
                blocked = true;
                continue;
            }
            if (!blocked)
                m_newerCursor = keyOf(t);
            if (!m_ids.contains(t.id)) {
                insertSorted(t);
                ++added;
            }
        }
        if (static_cast<int>(page.size()) < kPageRows)
            return added;
    }
}

void TransmissionModel::insertSorted(const LoggedTransmission &t)
{
    // lower_bound gives the first row that is not newer than t, which keeps the newest-first
    // order.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), t, newerThan);
    // Older than every row read so far: it comes with a later page.
    if (at == m_rows.end() && !m_allOlderRead)
        return;
    const int row = static_cast<int>(at - m_rows.begin());
    beginInsertRows({}, row, row);
    m_ids.insert(t.id);
    m_rows.insert(at, t);
    endInsertRows();
}

void TransmissionModel::namesChanged()
{
    // A name change affects only the Units column, so only that column is redrawn.
    if (!m_rows.empty())
        emit dataChanged(index(0, Units), index(rowCount() - 1, Units), {Qt::DisplayRole});
}

void TransmissionModel::setPlaying(std::optional<std::int64_t> transmissionId)
{
    // Returns -1 when the id is empty or the row is not listed, for example when the row is
    // filtered out or not yet fetched.
    const auto rowOf = [this](std::optional<std::int64_t> id) {
        for (std::size_t i = 0; id && i < m_rows.size(); ++i)
            if (m_rows[i].id == *id)
                return static_cast<int>(i);
        return -1;
    };
    const int before = rowOf(m_playing);
    m_playing = transmissionId;
    // The row that was playing before and the row playing now are both redrawn. When they are the
    // same row, it is signalled twice.
    for (const int row : {before, rowOf(m_playing)})
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int TransmissionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TransmissionModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TransmissionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LoggedTransmission &t = m_rows[static_cast<std::size_t>(index.row())];
    const bool playing = m_playing == t.id;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Time:
            return timeText(t.startUtcMs);
        case Duration:
            // The duration is worked out from the stored end and start, not read from the log.
            return durationText(t.endUtcMs - t.startUtcMs);
        case Units:
            return unitsText(t);
        case Position:
            return positionText(t);
        }
        return {};
    case kPlayingRole:
        return playing;
    case Qt::DecorationRole:
        if (playing && index.column() == Time)
            return QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
        return {};
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return playing ? tr("Playing") : QVariant();
    case Qt::FontRole:
        if (playing) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Duration)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    return {};
}

QVariant TransmissionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Time:
        return tr("Time");
    case Duration:
        return tr("Duration");
    case Units:
        return tr("Units");
    case Position:
        return tr("Position");
    }
    return {};
}

QString TransmissionModel::unitsText(const LoggedTransmission &t) const
{
    QStringList units;
    for (const shiftlog::LoggedUnit &unit : t.units) {
        const QString name = QString::fromStdString(m_names.name(unit.number));
        // A unit with no stored name shows only its number. A named one shows as "12 (name)".
        units << (name.isEmpty() ? QString::number(unit.number)
                                 : tr("%1 (%2)").arg(unit.number).arg(name));
    }
    return units.join(tr(", "));
}

QString TransmissionModel::timeText(std::int64_t utcMs)
{
    const QLocale locale;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs).toLocalTime();
    // The time is shown in local time, as the locale's short date followed by its time with
    // seconds.
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), withSeconds(locale.timeFormat(QLocale::ShortFormat)));
}

QString TransmissionModel::durationText(std::int64_t ms)
{
    const QLocale locale;
    constexpr std::int64_t kMinute = 60'000;
    // Below a minute, 45 300 ms shows as "45.3 s". At a minute or more, 125 400 ms shows as "2 min
    // 5.4 s", since 125 400 % 60 000 is 5 400.
    if (ms < kMinute)
        return tr("%1 s").arg(locale.toString(static_cast<double>(ms) / 1000.0, 'f', 1));
    return tr("%1 min %2 s")
        .arg(locale.toString(ms / kMinute))
        .arg(locale.toString(static_cast<double>(ms % kMinute) / 1000.0, 'f', 1));
}

QString TransmissionModel::positionText(const LoggedTransmission &t)
{
    // The first unit's position, in the words of the map's tooltip.
    if (t.units.empty() || !t.units.front().position)
        return {};
    const GeoPosition &at = *t.units.front().position;
    return QString::fromStdString(details::positionText(at.latitude * 100, at.longitude * 100));
}

} // namespace kestrovin::logview
