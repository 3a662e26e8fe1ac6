/*
 * Defines every option once in a Parser bundle, built afresh both for the usage text and for each
 * parse. parseCommandLine turns an argument list into a CommandLine. The first broken rule sets
 * Fail with a one-line error and returns. After a successful parse, help and version win over
 * every other option. The remaining options are then checked in a fixed order before the action is
 * chosen. Relative paths are resolved against the currentFolder argument, not the process's
 * working folder.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace kestrovin {
namespace {

// The highest unit number --unit accepts; "25" fails.
constexpr int kUnitCount = 24;
// The --tracks ceiling: one day, 1440 minutes.
constexpr int kMaxTrackMinutes = 24 * 60;

// Keeps the parser and all its options together, because isSet and value need the very option
// objects that were added.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{QStringLiteral("version"),
                               QStringLiteral("Show the version and exit.")};
    QCommandLineOption server{QStringLiteral("server"),
                              QStringLiteral("Talk to the unit server HOST (a DNS name or an IPv4 "
                                             "address) instead of the built-in one."),
                              QStringLiteral("HOST")};
    QCommandLineOption recordings{QStringLiteral("recordings"),
                                  QStringLiteral("Record into DIR instead of the current folder."),
                                  QStringLiteral("DIR")};
    QCommandLineOption listen{QStringLiteral("listen"),
                              QStringLiteral("Play the units' audio live while recording it.")};
    QCommandLineOption log{QStringLiteral("log"),
                           QStringLiteral("Open the shift log window beside the map at start.")};
    QCommandLineOption keepDays{
        QStringLiteral("keep-days"),
        QStringLiteral("Delete recording parts whose audio is all older than N days, with their "
                       "shift log rows."),
        QStringLiteral("N")};
    QCommandLineOption transmissions{
        QStringLiteral("transmissions"),
        QStringLiteral("Print the shift log's transmissions as JSON Lines and exit.")};
    QCommandLineOption exportFile{
        QStringLiteral("export"),
        QStringLiteral("Write the transmissions' audio into FILE (.wav, .flac, .opus or .ogg) "
                       "and exit."),
        QStringLiteral("FILE")};
    QCommandLineOption unit{QStringLiteral("unit"),
                            QStringLiteral("Only transmissions or positions of unit N "
                                           "(repeatable)."),
                            QStringLiteral("N")};
    QCommandLineOption since{QStringLiteral("since"),
                             QStringLiteral("Only transmissions that start, or positions taken, "
                                            "at TIME (ISO 8601) or later."),
                             QStringLiteral("TIME")};
    QCommandLineOption until{QStringLiteral("until"),
                             QStringLiteral("Only transmissions that start, or positions taken, "
                                            "before TIME."),
                             QStringLiteral("TIME")};
    QCommandLineOption acceptAnySender{
        QStringLiteral("accept-any-sender"),
        QStringLiteral("Take datagrams from any sender, not only from the server's addresses "
                       "(for a server behind address translation).")};
    QCommandLineOption desktop{
        QStringLiteral("desktop"),
        QStringLiteral("Started from the desktop's menu: record into the Kestrovin folder in "
                       "the music folder (made when missing) instead of the current folder.")};
    QCommandLineOption tracks{QStringLiteral("tracks"),
                              QStringLiteral("Draw each unit's track over the last MINUTES on the "
                                             "map (0: no tracks)."),
                              QStringLiteral("MINUTES")};
    QCommandLineOption replay{QStringLiteral("replay"),
                              QStringLiteral("Open the replay of the shift log, paused at TIME "
                                             "(ISO 8601)."),
                              QStringLiteral("TIME")};
    QCommandLineOption exportTrack{
        QStringLiteral("export-track"),
        QStringLiteral("Write the units' positions from the shift log into FILE as GPX and exit."),
        QStringLiteral("FILE")};

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Shows the field units a unit server reports on a road map and "
                           "records their audio."));
        // With this mode, a single-dash word such as -server is read as --server rather than as a
        // run of one-letter flags.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        // An option counts only once it is added here; this order is also the order of the help
        // listing.
        parser.addOptions({server, recordings, listen, log, desktop, acceptAnySender, keepDays,
                           transmissions, exportFile, unit, since, until, tracks, replay,
                           exportTrack, help, version});
    }
};

// Takes the host by value so it can strip one pair of brackets. That way both "::1" and "[::1]"
// are caught as IPv6 before the DNS-name check would reject them with a less helpful message.
bool isIpv6Address(QString host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

QString versionText()
{
    // KESTROVIN_VERSION is joined to the literal at compile time, so it has to expand to a string
    // literal.
    return QStringLiteral("Kestrovin " KESTROVIN_VERSION);
}

QString usageText()
{
    Parser p;
    // helpText() names the program after a running application, and there is none yet.
    QString text = p.parser.helpText();
    // mid(end) keeps the newline and everything after the first line, so only the first line is
    // replaced by the fixed "Usage:" line.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: kestrovin [options]") + text.mid(end);
}

bool isValidServerHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    static const QRegularExpression dottedQuad(QStringLiteral("^[0-9.]+$"));
    if (dottedQuad.match(host).hasMatch()) {
        QHostAddress address;
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol &&
               host.count(QLatin1Char('.')) == 3;
    }
    // The resolver is given the ASCII form, so that is what must be a valid name.
    const QString ace = QString::fromLatin1(QUrl::toAce(host));
    // Accepts labels of 1 to 63 letters, digits or inner hyphens, joined by dots, at most 253
    // characters in all, with one trailing dot allowed. So "a-b.example." passes and "-a.example"
    // does not.
    static const QRegularExpression dnsName(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    // If toAce cannot convert the name it returns an empty array, and the empty text fails here
    // because the first label needs a character.
    return dnsName.match(ace).hasMatch();
}

QString menuRecordingsFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // An empty result makes parseCommandLine ignore --desktop, so the recordings stay in the
    // current folder.
    return music.isEmpty() ? QString() : QDir(music).filePath(QStringLiteral("Kestrovin"));
}

CommandLine parseCommandLine(const QStringList &arguments, const QString &defaultServerHost,
                             const QString &currentFolder, const QString &menuFolder)
{
    CommandLine result;
    // The defaults are filled in before parsing, so any option left unset keeps them.
    result.options.serverHost = defaultServerHost;
    result.options.recordingsFolder = QDir::cleanPath(currentFolder);

    Parser p;
    // Sets the action and the error, then returns a copy of the result, so each check can end with
    // return fail(...).
    auto fail = [&result](const QString &error) {
        result.action = CommandLine::Action::Fail;
        result.error = error;
        return result;
    };
    // Unknown options and options missing their value stop here with Qt's own message.
    if (!p.parser.parse(arguments))
        return fail(p.parser.errorText());
    // Only the first stray argument is named in the message.
    if (!p.parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.")
                        .arg(p.parser.positionalArguments().constFirst()));
    // These checks come before any value checks, so "--help --tracks x" shows the help instead of
    // failing on x.
    if (p.parser.isSet(p.help)) {
        result.action = CommandLine::Action::ShowHelp;
        return result;
    }
    if (p.parser.isSet(p.version)) {
        result.action = CommandLine::Action::ShowVersion;
        return result;
    }

    if (p.parser.isSet(p.server)) {
        const QStringList values = p.parser.values(p.server);
        // A repeated --server is an error instead of the last value winning.
        if (values.size() > 1)
            return fail(QStringLiteral("--server is given more than once."));
        // The trimmed host is checked and stored, while the messages quote the value as the user
        // typed it.
        const QString host = values.constFirst().trimmed();
        if (isIpv6Address(host))
            return fail(QStringLiteral("'%1' is an IPv6 address: IPv6 is not supported.")
                            .arg(values.constFirst()));
        if (!isValidServerHost(host))
            return fail(QStringLiteral("'%1' is neither a DNS name nor an IPv4 address.")
                            .arg(values.constFirst()));
        result.options.serverHost = host;
    }
    if (p.parser.isSet(p.recordings)) {
        const QStringList values = p.parser.values(p.recordings);
        if (values.size() > 1)
            return fail(QStringLiteral("--recordings is given more than once."));
        if (values.constFirst().isEmpty())
            return fail(QStringLiteral("--recordings needs a folder."));
        // A relative DIR is resolved against currentFolder, so "rec" with "/home/a" gives
        // "/home/a/rec". Only an empty value is refused; whether the folder exists is not checked.
        result.options.recordingsFolder =
            QDir::cleanPath(QDir(currentFolder).absoluteFilePath(values.constFirst()));
    } else if (p.parser.isSet(p.desktop) && !menuFolder.isEmpty()) {
        // The folder a launcher starts in is no place for recordings: often the home folder,
        // sometimes "/".
        result.options.recordingsFolder = QDir::cleanPath(menuFolder);
        // Only this branch asks for the folder to be created; a folder given with --recordings
        // leaves makeRecordingsFolder false.
        result.options.makeRecordingsFolder = true;
    }
    result.options.listen = p.parser.isSet(p.listen);
    result.options.openLog = p.parser.isSet(p.log);

    if (p.parser.isSet(p.keepDays)) {
        bool ok = false;
        const int days = p.parser.value(p.keepDays).toInt(&ok);
        // toInt refuses "3.5" and "7d". Zero is refused too, since a keepDays of 0 means never
        // delete.
        if (!ok || days < 1)
            return fail(QStringLiteral("--keep-days wants a whole number of days, 1 or more, not "
                                       "'%1'.")
                            .arg(p.parser.value(p.keepDays)));
        result.options.keepDays = days;
    }
    const bool list = p.parser.isSet(p.transmissions);
    const bool exporting = p.parser.isSet(p.exportFile);
    const bool exportingTrack = p.parser.isSet(p.exportTrack);
    // Any two of the three actions together fail here.
    if (int(list) + int(exporting) + int(exportingTrack) > 1)
        return fail(QStringLiteral("--transmissions, --export and --export-track cannot be used "
                                   "together."));
    if (p.parser.isSet(p.tracks)) {
        bool ok = false;
        const int minutes = p.parser.value(p.tracks).toInt(&ok);
        // 0 is accepted and switches tracks off; 1441 or -1 fails.
        if (!ok || minutes < 0 || minutes > kMaxTrackMinutes)
            return fail(QStringLiteral("--tracks wants a whole number of minutes, 0-%1, not '%2'.")
                            .arg(kMaxTrackMinutes)
                            .arg(p.parser.value(p.tracks)));
        result.options.tracksMinutes = minutes;
    }
    if (p.parser.isSet(p.replay)) {
        result.options.replayAtUtcMs = parseIsoTime(p.parser.value(p.replay));
        // An empty optional means the text is neither a date nor a time.
        if (!result.options.replayAtUtcMs)
            return fail(QStringLiteral("--replay wants an ISO 8601 time such as "
                                       "2026-05-28T14:30:00Z, not '%1'.")
                            .arg(p.parser.value(p.replay)));
    }
    for (const QString &value : p.parser.values(p.unit)) {
        bool ok = false;
        const int number = value.toInt(&ok);
        // Each repeat appends, so "--unit 3 --unit 3" lists 3 twice.
        if (!ok || number < 1 || number > kUnitCount)
            return fail(QStringLiteral("--unit wants a unit number 1-%1, not '%2'.")
                            .arg(kUnitCount)
                            .arg(value));
        result.options.units << number;
    }
    // One loop serves both bounds. Each pair ties an option to the field it fills, and the
    // option's first name names the flag in the message, as in "--since".
    for (auto [option, target] : {std::pair{&p.since, &result.options.sinceUtcMs},
                                  std::pair{&p.until, &result.options.untilUtcMs}}) {
        if (!p.parser.isSet(*option))
            continue;
        *target = parseIsoTime(p.parser.value(*option));
        if (!*target)
            return fail(QStringLiteral("--%1 wants an ISO 8601 time such as "
                                       "2026-05-28T14:30:00Z, not '%2'.")
                            .arg(option->names().constFirst(), p.parser.value(*option)));
    }
    // This runs after all filter values were read, so a bad --unit value is reported before this
    // mismatch.
    if (!list && !exporting && !exportingTrack &&
        (p.parser.isSet(p.unit) || p.parser.isSet(p.since) || p.parser.isSet(p.until)))
        return fail(QStringLiteral("--unit, --since and --until go with --transmissions, "
                                   "--export or --export-track."));
    // Because the three actions are exclusive by the check above, at most one of these branches
    // sets the action.
    if (exportingTrack) {
        const QString file = p.parser.value(p.exportTrack);
        if (file.isEmpty())
            return fail(QStringLiteral("--export-track needs a file."));
        result.options.exportTrackFile =
            QDir::cleanPath(QDir(currentFolder).absoluteFilePath(file));
        result.action = CommandLine::Action::ExportTrack;
    }
    if (exporting) {
        const QString file = p.parser.value(p.exportFile);
        if (file.isEmpty())
            return fail(QStringLiteral("--export needs a file."));
        // Resolved like --recordings: "out.wav" becomes a file in currentFolder.
        result.options.exportFile = QDir::cleanPath(QDir(currentFolder).absoluteFilePath(file));
        result.action = CommandLine::Action::ExportTransmissions;
    } else if (list) {
        result.action = CommandLine::Action::ListTransmissions;
    }
    // Read whatever the action is; it matters only to a run of the viewer.
    result.options.acceptAnySender = p.parser.isSet(p.acceptAnySender);
    return result;
}

std::optional<qint64> parseIsoTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    // ISODateWithMs takes a time with or without fractions and a zone; a time without a zone is
    // read as local time.
    QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!time.isValid()) {
        // A bare date falls back to the start of that day in local time, so "2026-05-28" becomes
        // local midnight.
        const QDate day = QDate::fromString(trimmed, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        time = day.startOfDay();
    }
    // Whatever zone the text gave, the result is milliseconds since the UTC epoch.
    return time.toMSecsSinceEpoch();
}

} // namespace kestrovin
