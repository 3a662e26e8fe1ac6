#pragma once

#include <QString>
#include <QStringList>

namespace kestrovin {

// What the user asked for on the command line. Without options the viewer runs against the
// built-in server name, records into the current folder and plays nothing.
struct ViewerOptions
{
    QString serverHost;       // a DNS name or an IPv4 address
    QString recordingsFolder; // absolute path of the folder for the recording
    bool listen = false;      // play the units' audio live while recording it
    // Started from the desktop's menu: the recordings go to a folder of the user's, made when
    // it is missing.
    bool makeRecordingsFolder = false;
};

struct CommandLine
{
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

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

// Whether `host` is an IPv4 address in dotted-quad form or a syntactically valid DNS name.
bool isValidServerHost(const QString &host);

} // namespace kestrovin
