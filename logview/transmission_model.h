#pragma once

#include "base/unit_names.h"
#include "log/log_reader.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace kestrovin::logview {

// The shift log's finished transmissions that pass a filter, newest first, read from the log
// a page at a time as the view scrolls (canFetchMore/fetchMore): a month of rows is never
// held at once. Transmissions still being recorded are left out until they end.
class TransmissionModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Time, Duration, Units, Position, ColumnCount };
    static constexpr int kPlayingRole = Qt::UserRole + 1; // true on the row that plays
    static constexpr int kPageRows = 100;

    // The reader and the names stay the caller's and must outlive the model.
    TransmissionModel(const shiftlog::LogReader &reader, const UnitNames &names,
                      QObject *parent = nullptr);

    // Starts the list again from the newest transmission that passes `filter`.
    void setFilter(const shiftlog::TransmissionFilter &filter);
    const shiftlog::TransmissionFilter &filter() const { return m_filter; }

    // Adds the transmissions that have ended since the list was read; returns how many.
    int fetchNewer();

    // The names changed: the units column is shown again.
    void namesChanged();
    void setPlaying(std::optional<std::int64_t> transmissionId);

    const shiftlog::LoggedTransmission &transmission(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // How a transmission is shown; also used for its CSV and the window's messages.
    QString unitsText(const shiftlog::LoggedTransmission &t) const;
    static QString timeText(std::int64_t utcMs);
    static QString durationText(std::int64_t ms);
    static QString positionText(const shiftlog::LoggedTransmission &t);

private:
    void insertSorted(const shiftlog::LoggedTransmission &t);

    const shiftlog::LogReader &m_reader;
    const UnitNames &m_names;
    shiftlog::TransmissionFilter m_filter;
    std::vector<shiftlog::LoggedTransmission> m_rows;
    std::unordered_set<std::int64_t> m_ids;
    std::optional<shiftlog::PageCursor> m_olderCursor; // where the next older page starts
    bool m_allOlderRead = true;
    // Everything up to here has been looked at; a transmission still open past it is read
    // again until it ends.
    std::optional<shiftlog::PageCursor> m_newerCursor;
    std::optional<std::int64_t> m_playing;
};

} // namespace kestrovin::logview
