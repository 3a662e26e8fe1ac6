#pragma once

#include "audio/clip_playback.h"
#include "base/clock.h"
#include "base/fleet_events.h"
#include "base/unit_names.h"
#include "log/log_reader.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace kestrovin {

class MessageBoxService;
class WavePlatform;

namespace logview {

class TransmissionModel;

// What the shift log window is given from outside, so that tests can stand in for each part.
struct ShiftLogServices
{
    QString folder;                          // the recordings folder and its log
    WavePlatform *wavePlatform = nullptr;    // the sound output clips play through
    AudioFocus *audioFocus = nullptr;        // shared with live listening; not owned
    const Clock *clock = nullptr;            // "today" and "the last hour"; the system's if null
    MessageBoxService *messageBox = nullptr; // not owned
    // The operator's unit names: read afresh, and one of them changed (false, with a line for
    // the user, when it cannot be stored).
    std::function<UnitNames()> loadNames;
    std::function<bool(int number, const QString &name, QString &error)> saveName;
    // Asks where to write an export; empty when the user cancels.
    std::function<QString(const QString &caption, const QString &filters)> chooseSaveFile;
    // Asks for a unit's name; none when the user cancels.
    std::function<std::optional<QString>(int number, const QString &current)> askName;
    // Shows the transmission on a map of its moment; the row menu offers it when set.
    std::function<void(std::int64_t transmissionId)> showOnMap;
};

// The second top-level window, "Kestrovin — Shift log": the transmissions of the recordings
// folder, newest first and filtered, which it plays through the clip player and exports.
// Transmissions that end while it is open appear shortly after, once the log's writer has
// committed them. Every handler is a plain member function on the window's thread.
class ShiftLogWindow : public QWidget, public fleet::FleetObserver
{
    Q_OBJECT
public:
    enum class TimeRange { Any, Today, LastHour, Between };
    enum class ExportScope { Selected, AllInFilter };
    // The log's writer commits at least this often; a re-read after it finds what ended.
    static constexpr int kRefreshDelayMs = 400;
    static constexpr int kRefreshTries = 10;

    explicit ShiftLogWindow(ShiftLogServices services, QWidget *parent = nullptr);
    void setShowOnMap(std::function<void(std::int64_t transmissionId)> show)
    {
        m_services.showOnMap = std::move(show);
    }
    ~ShiftLogWindow() override;

    // Shows the window and brings it to the front, opening the log the first time.
    void showAndRaise();
    // Opens the folder's log and lists it; false, with the reason shown, when it cannot.
    bool openLog();

    // The handlers.
    void applyFilter();
    void playCurrent();
    void stopPlayback();
    void refreshNewer();
    void exportAudio(ExportScope scope, const QString &path);
    void exportCsv(ExportScope scope, const QString &path);
    void nameUnit(int number);
    void chooseAndExportAudio();
    void chooseAndExportCsv();

    // Waits for an audio export that runs (for tests and shut-down).
    void waitForExport();

    TransmissionModel &model() { return *m_model; }
    QTableView *table() const { return m_table; }
    QString statusText() const;
    bool isPlaying() const { return m_playback.isPlaying(); }
    ClipPlayer &player() { return m_playback.player(); }

    // Filter controls, for tests and the keyboard.
    QLineEdit *unitsEdit() const { return m_units; }
    QComboBox *timeRangeBox() const { return m_timeRange; }
    QDateTimeEdit *fromEdit() const { return m_from; }
    QDateTimeEdit *toEdit() const { return m_to; }
    QSpinBox *minimumDurationBox() const { return m_minimumSeconds; }
    QLineEdit *nameTextEdit() const { return m_nameText; }
    QComboBox *exportScopeBox() const { return m_exportScope; }

    // A row's menu: play it, and name each of its units.
    QMenu *buildRowMenu(int row, QWidget *parent);

    void transmissionEnded(const fleet::Transmission &transmission) override;

signals:
    // An audio export ended: `error` is empty when the file was written.
    void exportFinished(const QString &error);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void showStatus(const QString &text);
    void showProblem(const QString &text);
    void updateTimeRangeControls();
    std::vector<shiftlog::LoggedTransmission> transmissionsFor(ExportScope scope) const;
    void play(const shiftlog::LoggedTransmission &t);
    void playbackEnded(ClipPlayer::End end, const QString &message);

    ShiftLogServices m_services;
    SystemClock m_systemClock;
    UnitNames m_names;
    shiftlog::LogReader m_reader;
    bool m_open = false;
    TransmissionModel *m_model;
    AudioFocus m_ownFocus; // when there is no live listening to share the output with
    ClipPlayback m_playback;
    std::optional<std::int64_t> m_playingId;
    QTimer *m_refreshTimer;
    int m_refreshTriesLeft = 0;
    std::thread m_export;
    bool m_exporting = false;

    QLineEdit *m_units = nullptr;
    QComboBox *m_timeRange = nullptr;
    QDateTimeEdit *m_from = nullptr;
    QDateTimeEdit *m_to = nullptr;
    QSpinBox *m_minimumSeconds = nullptr;
    QLineEdit *m_nameText = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_play = nullptr;
    QPushButton *m_stop = nullptr;
    QComboBox *m_exportScope = nullptr;
    QPushButton *m_exportAudio = nullptr;
    QPushButton *m_exportCsv = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace logview
} // namespace kestrovin
