#include "app/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kestrovin {
namespace {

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
    QCommandLineOption desktop{
        QStringLiteral("desktop"),
        QStringLiteral("Started from the desktop's menu: record into the Kestrovin folder in "
                       "the music folder (made when missing) instead of the current folder.")};

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Shows the field units a unit server reports on a road map and "
                           "records their audio."));
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({server, recordings, listen, desktop, help, version});
    }
};

} // namespace

QString versionText()
{
    return QStringLiteral("Kestrovin " KESTROVIN_VERSION);
}

QString usageText()
{
    Parser p;
    // helpText() names the program after a running application, and there is none yet.
    QString text = p.parser.helpText();
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: kestrovin [options]") + text.mid(end);
}

bool isValidServerHost(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    static const QRegularExpression dottedQuad(QStringLiteral("^[0-9.]+$"));
    if (dottedQuad.match(host).hasMatch()) {
        QHostAddress address;
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol &&
               host.count(QLatin1Char('.')) == 3;
    }
    static const QRegularExpression dnsName(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return dnsName.match(host).hasMatch();
}

QString menuRecordingsFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return music.isEmpty() ? QString() : QDir(music).filePath(QStringLiteral("Kestrovin"));
}

CommandLine parseCommandLine(const QStringList &arguments, const QString &defaultServerHost,
                             const QString &currentFolder, const QString &menuFolder)
{
    CommandLine result;
    result.options.serverHost = defaultServerHost;
    result.options.recordingsFolder = QDir::cleanPath(currentFolder);

    Parser p;
    auto fail = [&result](const QString &error) {
        result.action = CommandLine::Action::Fail;
        result.error = error;
        return result;
    };
    if (!p.parser.parse(arguments))
        return fail(p.parser.errorText());
    if (!p.parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.")
                        .arg(p.parser.positionalArguments().constFirst()));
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
        if (values.size() > 1)
            return fail(QStringLiteral("--server is given more than once."));
        const QString host = values.constFirst().trimmed();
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
        result.options.recordingsFolder =
            QDir::cleanPath(QDir(currentFolder).absoluteFilePath(values.constFirst()));
    } else if (p.parser.isSet(p.desktop) && !menuFolder.isEmpty()) {
        // The folder a launcher starts in is no place for recordings: often the home folder,
        // sometimes "/".
        result.options.recordingsFolder = QDir::cleanPath(menuFolder);
        result.options.makeRecordingsFolder = true;
    }
    result.options.listen = p.parser.isSet(p.listen);
    return result;
}

} // namespace kestrovin
