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
    // Take datagrams from any sender, not only from the server's addresses.
    bool acceptAnySender = false;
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
// `currentFolder`. Never needs a QCoreApplication, so --help and --version work without a
// display.
CommandLine parseCommandLine(const QStringList &arguments, const QString &defaultServerHost,
                             const QString &currentFolder);

// Whether `host` is an IPv4 address in dotted-quad form or a syntactically valid DNS name
// (an international name in its ASCII form).
bool isValidServerHost(const QString &host);

} // namespace kestrovin
