#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrovin {

// What the user asked for on the command line. Without options the viewer runs against the
// built-in server name, records into the current folder and plays nothing.
struct ViewerOptions
{
    QString serverHost;       // a DNS name or an IPv4 address
    QString recordingsFolder; // absolute path of the folder for the recording
    bool listen = false;      // play the units' audio live while recording it
    bool openLog = false;     // open the shift log window at start
    int keepDays = 0;         // delete recording parts older than this many days; 0: never

    // Which transmissions of the shift log --transmissions and --export take.
    QList<int> units;                 // unit numbers; empty: all
    std::optional<qint64> sinceUtcMs; // starting at or after
    std::optional<qint64> untilUtcMs; // starting before
    QString exportFile;               // absolute path, for --export
    // Take datagrams from any sender, not only from the server's addresses.
    bool acceptAnySender = false;
    // Started from the desktop's menu: the recordings go to a folder of the user's, made when
    // it is missing.
    bool makeRecordingsFolder = false;

    std::optional<int> tracksMinutes;    // --tracks: the live map's tracks; 0 switches them off
    std::optional<qint64> replayAtUtcMs; // --replay: open the replay paused at this moment
    QString exportTrackFile;             // absolute path, for --export-track
};

struct CommandLine
{
    enum class Action {
        Run,
        ShowHelp,
        ShowVersion,
        ListTransmissions,
        ExportTransmissions,
        ExportTrack,
        Fail
    };

    Action action = Action::Run;
    ViewerOptions options;
    QString error; // one line saying what is wrong, for Action::Fail
};

// The version line that --version prints.
QString versionText();

// The usage that --help prints and that follows an error.
QString usageText();

// Reads the arguments (the first one is the program's name). Relative folders are taken from
// `currentFolder`; a start from the menu (--desktop) records into `menuFolder` unless
// --recordings says otherwise. Never needs a QCoreApplication, so --help and --version work
// without a display.
CommandLine parseCommandLine(const QStringList &arguments, const QString &defaultServerHost,
                             const QString &currentFolder, const QString &menuFolder = {});

// The recordings folder of a start from the menu: "Kestrovin" in the user's music folder
// (XDG_MUSIC_DIR). Empty when the system names no music folder.
QString menuRecordingsFolder();

// An ISO 8601 date or time ("2026-05-28", "2026-05-28T14:30", "...:07.250Z", "+02:00") as UTC
// milliseconds; a time without a zone is local time. None when it is not one.
std::optional<qint64> parseIsoTime(const QString &text);

// Whether `host` is an IPv4 address in dotted-quad form or a syntactically valid DNS name
// (an international name in its ASCII form).
bool isValidServerHost(const QString &host);

} // namespace kestrovin
