#include "alerts/dbus_notifier.h"
#include "alerts/window_notice.h"
#include "app/command_line.h"
#include "app/main_form.h"
#include "app/shift_log_opener.h"
#include "app/termination_signals.h"
#include "app/translations.h"
#include "app/udp_socket_control.h"
#include "audio/audio_export.h"
#include "display/application_icon.h"
#include "display/map_menu.h"
#include "display/qt_message_box.h"
#include "log/log_writer.h"
#include "log/transmission_listing.h"
#include "replay/map_replay.h"
#include "replay/track_export.h"
#include "settings/settings_file.h"
#include "wave/wave_platform.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// --transmissions and --export: the shift log without a window or a display.
int runLogCommand(int argc, char **argv, const kestrovin::CommandLine &commandLine)
{
    QCoreApplication application(argc, argv);
    kestrovin::installTranslations(application, QLocale::system());
    const kestrovin::ViewerOptions &o = commandLine.options;
    kestrovin::shiftlog::TransmissionFilter filter;
    filter.units.assign(o.units.begin(), o.units.end());
    filter.sinceUtcMs = o.sinceUtcMs;
    filter.untilUtcMs = o.untilUtcMs;
    const kestrovin::UnitNames unitNames = kestrovin::SettingsFile().unitNames();
    const kestrovin::shiftlog::UnitNames names = [&unitNames](int number) {
        return unitNames.name(number);
    };
    if (commandLine.action == kestrovin::CommandLine::Action::ExportTransmissions)
        return kestrovin::shiftlog::exportTransmissions(
            o.recordingsFolder, filter, names, o.exportFile.toStdString(),
            &kestrovin::audio_export::exportSlices, stderr);
    return kestrovin::shiftlog::printTransmissions(o.recordingsFolder, filter, names, stdout,
                                                   stderr);
}

// --export-track: the units' positions as GPX, without a window or a display.
int runTrackExport(int argc, char **argv, const kestrovin::ViewerOptions &o)
{
    QCoreApplication application(argc, argv);
    kestrovin::replay::TrackExportFilter filter;
    filter.units.assign(o.units.begin(), o.units.end());
    filter.sinceUtcMs = o.sinceUtcMs;
    filter.untilUtcMs = o.untilUtcMs;
    return kestrovin::replay::exportTrack(o.recordingsFolder, filter,
                                          kestrovin::SettingsFile().unitNames(), o.exportTrackFile,
                                          stderr);
}

} // namespace

int main(int argc, char **argv)
{
    // The command line is read before any window exists, so --help and --version need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto parse = [&arguments] {
        return kestrovin::parseCommandLine(arguments, QStringLiteral(KESTROVIN_SERVER_HOST),
                                           QDir::currentPath(), kestrovin::menuRecordingsFolder());
    };
    const kestrovin::CommandLine commandLine = parse();
    switch (commandLine.action) {
    case kestrovin::CommandLine::Action::ShowHelp:
    case kestrovin::CommandLine::Action::Fail: {
        // Worded in the desktop's language, which needs an application but no display: the
        // arguments are read again once its translations are installed.
        QCoreApplication application(argc, argv);
        kestrovin::installTranslations(application, QLocale::system());
        const kestrovin::CommandLine translated = parse();
        if (translated.action == kestrovin::CommandLine::Action::ShowHelp) {
            print(stdout, kestrovin::usageText());
            return 0;
        }
        print(stderr, QStringLiteral("kestrovin: ") + translated.error + QLatin1Char('\n') +
                          kestrovin::usageText());
        return 2;
    }
    case kestrovin::CommandLine::Action::ShowVersion:
        print(stdout, kestrovin::versionText() + QLatin1Char('\n'));
        return 0;
    case kestrovin::CommandLine::Action::ListTransmissions:
    case kestrovin::CommandLine::Action::ExportTransmissions:
        return runLogCommand(argc, argv, commandLine);
    case kestrovin::CommandLine::Action::ExportTrack:
        return runTrackExport(argc, argv, commandLine.options);
    case kestrovin::CommandLine::Action::Run:
        break;
    }
    const kestrovin::ViewerOptions &options = commandLine.options;

    QApplication application(argc, argv);
    kestrovin::installTranslations(application, QLocale::system());
    QApplication::setApplicationName(QString::fromLatin1(kestrovin::MainForm::kApplicationTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral(KESTROVIN_APP_ID));
    QApplication::setWindowIcon(kestrovin::applicationIcon());

    kestrovin::QtUdpSocketControl socket;
    socket.setAcceptAnySender(options.acceptAnySender);
    kestrovin::QtMessageBox messageBox;
    kestrovin::FormServices services;
    services.socket = &socket;
    services.messageBox = &messageBox;
    const std::unique_ptr<kestrovin::WavePlatform> sound = kestrovin::makeSystemWavePlatform();
    services.wavePlatform = sound.get();
    if (options.makeRecordingsFolder)
        QDir().mkpath(options.recordingsFolder); // a failure is told when recording opens
    services.workingFolder = options.recordingsFolder;
    services.serverHost = options.serverHost;
    services.listen = options.listen;
    // The operator's names for the units, for the map's tooltip; the retention, unless the
    // command line gives one.
    const kestrovin::SettingsFile settings;
    // The shift log window edits the names; the tooltip then shows the new ones.
    kestrovin::UnitNames unitNames = settings.unitNames();
    services.unitNames = &unitNames;
    services.settingsFile = settings.path(); // and the alerts' keys
    int keepDays = options.keepDays;         // 0: not given
    if (keepDays == 0)
        keepDays = int(std::clamp<qint64>(
            settings.number(QStringLiteral("recordings/keep_days")).value_or(0), 0, 36500));

    // The shift log lives beside the recording: a folder that cannot be written has neither.
    kestrovin::SystemClock clock;
    kestrovin::shiftlog::LogWriter shiftLog(clock);
    QString logProblem;
    services.shiftLog = shiftLog.open(options.recordingsFolder, keepDays, logProblem);

    kestrovin::MainForm form(services);
    messageBox.setParent(&form);
    if (services.shiftLog)
        form.fleetEvents().add(&shiftLog);
    // Alerts go to the desktop's notifications, or to the notice in the window without them.
    kestrovin::alerts::DbusNotifier notifier(QDBusConnection::sessionBus(),
                                             {QStringLiteral("Kestrovin"),
                                              QStringLiteral(KESTROVIN_APP_ID),
                                              QStringLiteral(KESTROVIN_APP_ID)},
                                             form.alertNotice());
    form.alertDesk().setNotifier(notifier);
    QObject::connect(&notifier, &kestrovin::alerts::DbusNotifier::activated, &form,
                     &kestrovin::MainForm::showAlertedUnit);
    // A session that ends (logout, Ctrl+C, kill) closes the window the normal way, so the
    // recording is finished.
    kestrovin::TerminationSignals signals_;
    QObject::connect(&signals_, &kestrovin::TerminationSignals::received, &form,
                     [] { QApplication::closeAllWindows(); });

    // The shift log window: from the map's menu, with Ctrl+L, or at once with --log.
    kestrovin::ShiftLogOpener shiftLogWindow(form, options.recordingsFolder, *sound, unitNames);
    form.mapMenu().addEntry(QCoreApplication::translate("kestrovin::MainForm", "Alerts…"),
                            [&form] { form.openAlertsDialog(); });

    form.addKeyboardShortcutsEntry(); // the map menu's last entry
    form.Form_Load();
    // The live map's tracks, from the shift log and the fleet's events.
    kestrovin::MapReplay mapReplay(*form.controls().Picture3, clock, options.recordingsFolder,
                                   kestrovin::SettingsFile::defaultPath());
    form.fleetEvents().add(&mapReplay.liveTracks());
    mapReplay.setTracksMinutes(options.tracksMinutes.value_or(mapReplay.rememberedTracksMinutes()));
    mapReplay.setSound(sound.get(), &form.audioFocus());
    mapReplay.setUnitNames(unitNames);
    mapReplay.addMenuEntries(form.mapMenu());
    shiftLogWindow.window().setShowOnMap(
        [&mapReplay](std::int64_t id) { mapReplay.openReplayAtTransmission(id); });
    form.show();
    if (options.openLog)
        shiftLogWindow.open();
    if (options.replayAtUtcMs)
        mapReplay.openReplayAt(options.replayAtUtcMs);
    if (!services.shiftLog && form.recordingOpen()) {
        QTimer::singleShot(0, &form, [&messageBox, &logProblem] {
            messageBox.show(
                QCoreApplication::translate("kestrovin::MainForm", "The shift log is off: %1.")
                    .arg(logProblem)
                    .toStdString(),
                kestrovin::MainForm::kApplicationTitle);
        });
    }
    const int status = application.exec();
    form.fleetEvents().remove(&mapReplay.liveTracks());
    form.fleetEvents().remove(&shiftLog);
    shiftLog.close();
    return status;
}
